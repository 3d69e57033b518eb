#pragma once

#include "core/SupportFolder.h"
#include "support/LoopbackServer.h"
#include "ui/MainComponent.h"
#include "ui/UiFixture.h"
#include "ui/WrappedText.h"

#include <mutex>
#include <string>
#include <vector>

/** The service's JSON for catalogue products: the shape the controller adopts. */
inline juce::var catalogueJson (const juce::Array<Product>& products)
{
    juce::Array<juce::var> list;

    for (const auto& p : products)
    {
        auto price = std::make_unique<juce::DynamicObject>();
        price->setProperty ("cents", p.priceCents);
        price->setProperty ("currency", p.currency);

        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("id", p.id);
        o->setProperty ("name", p.name);
        o->setProperty ("tagline", p.tagline);
        o->setProperty ("description", p.description);
        o->setProperty ("version", p.version);
        o->setProperty ("category", p.category);
        o->setProperty ("price", price.release());
        o->setProperty ("platforms", p.onMac ? juce::Array<juce::var> { Controller::platform() } : juce::Array<juce::var>());

        juce::Array<juce::var> entries;
        for (const auto& item : p.items)
        {
            auto entry = std::make_unique<juce::DynamicObject>();
            entry->setProperty ("path", item.path);
            entry->setProperty ("to", item.to);
            entries.add (entry.release());
        }
        if (! entries.isEmpty())
            o->setProperty ("install", entries);

        list.add (o.release());
    }

    return list;
}

inline juce::Array<Product> demoCatalogue()
{
    juce::Array<Product> products;
    for (const auto& id : demoIds())
        products.add (demoProduct (id));
    return products;
}

//==============================================================================
/** A stand-in for the maker's service on the loopback interface: it serves a catalogue and
    news, accepts registrations, refuses sign-ins and records every request. */
class ServiceStub
{
public:
    struct Request
    {
        std::string method, path, body;
    };

    ServiceStub (const juce::Array<Product>& products, const juce::var& news)
    {
        const auto productsBody = juce::JSON::toString (juce::var (jsonObject ("products", catalogueJson (products))), true).toStdString();
        const auto newsBody = juce::JSON::toString (juce::var (jsonObject ("news", news)), true).toStdString();

        const auto answer = [this] (int status, std::string body) {
            return [this, status, body] (const httplib::Request& req, httplib::Response& res) {
                {
                    const std::lock_guard<std::mutex> guard (mutex);
                    log.push_back ({ req.method, req.path, req.body });
                }
                res.status = status;
                res.set_content (body, "application/json");
            };
        };

        loopback.server.Get ("/v1/products", answer (200, productsBody));
        loopback.server.Get ("/v1/news", answer (200, newsBody));
        loopback.server.Post ("/v1/auth/register", answer (201, "{}"));
        loopback.server.Post ("/v1/auth/forgot-password", answer (200, "{}"));
        loopback.server.Post ("/v1/auth/login", answer (401, "{\"error\":{\"code\":\"bad_credentials\"}}"));
        loopback.start();
    }

    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return log;
    }

    std::string base() const { return loopback.base(); }

    /** One news record as the service sends it. */
    static juce::var newsItem (const char* title, const char* body, const char* url, juce::int64 createdAt)
    {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("id", juce::String (createdAt));
        o->setProperty ("title", juce::String::fromUTF8 (title));
        o->setProperty ("body", juce::String::fromUTF8 (body));
        o->setProperty ("url", url);
        o->setProperty ("created_at", createdAt);
        return o.release();
    }

private:
    static juce::DynamicObject* jsonObject (const char* key, const juce::var& value)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty (key, value);
        return o;
    }

    LoopbackServer loopback;
    mutable std::mutex mutex;
    std::vector<Request> log;
};

//==============================================================================
/** A main component on sandboxed install folders, in a home of its own with its credentials
    in memory, French texts and a service address given by the derived fixture (by default
    one where nothing listens). */
struct MainTest : public ::testing::Test
{
    explicit MainTest (const std::string& api = "http://127.0.0.1:9")
        : service ("VLM_API", api.c_str())
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    ~MainTest() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    /** The control or part with this component ID, wherever it is in the window. */
    juce::Component& child (const char* id)
    {
        auto* c = findById (main, id);
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? *c : static_cast<juce::Component&> (main);
    }

    template <typename Type>
    Type& part (const char* id)
    {
        auto* p = dynamic_cast<Type*> (&child (id));
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    juce::Button& button (const char* id) { return part<juce::Button> (id); }
    juce::TextEditor& field (const char* id) { return part<juce::TextEditor> (id); }
    juce::Viewport& viewport (const char* id) { return part<juce::Viewport> (id); }
    AccountForm& form() { return part<AccountForm> ("accountForm"); }
    ProductGrid& grid() { return part<ProductGrid> ("productGrid"); }
    DetailPanel& detail() { return part<DetailPanel> ("detailPanel"); }

    /** Whether the window shows the control: it and every part that holds it are visible. */
    bool onScreen (const char* id) { return shownWithin (main, child (id)); }

    /** Where a control lies in the window's coordinates, whichever part holds it. */
    juce::Rectangle<int> boundsOf (const juce::Component& c) { return main.getLocalArea (&c, c.getLocalBounds()); }
    juce::Rectangle<int> boundsOf (const char* id) { return boundsOf (child (id)); }

    /** The grid's cards shown, in grid order (a search hides the others). */
    juce::Array<ProductCard*> cards()
    {
        auto all = findAllOfType<ProductCard> (child ("productGrid"));
        all.removeIf ([] (ProductCard* card) { return ! card->isVisible(); });
        return all;
    }

    /** The buttons of the install-folder row, left to right. */
    juce::Array<juce::TextButton*> folderButtons() { return buttonsOf (child ("folderBar")); }

    /** What a click on the button does, at once rather than through the message queue. */
    void click (const char* id)
    {
        auto& b = button (id);
        ASSERT_TRUE (b.onClick != nullptr) << id;
        b.onClick();
    }

    void signIn()
    {
        controller.signedIn = true;
        main.rebuild();
    }

    void setCatalogue (const juce::Array<Product>& products)
    {
        controller.adopt (catalogueJson (products));
        main.rebuild();
    }

    void installAs (const juce::String& id, const juce::String& version)
    {
        ASSERT_TRUE (recordInstalled (controller, id, version, tmp.root.getChildFile (id)));
    }

    /** The ids of the grid's cards, in grid order. */
    juce::StringArray cardIds()
    {
        juce::StringArray ids;
        for (auto* card : cards())
            ids.add (card->getProduct().id);
        return ids;
    }

    const OwnHome home;
    const ScopedEnvironment service;
    TempFolder tmp;
    MemoryCredentialStore credentials;
    MainComponent main { interfaceEnvironment (tmp.root, credentials) };
    Controller& controller = main.getController();
};

/** What the signed-in window shows of the hub's notice: its line below the header, right of
    the filter tabs (from 224 in the views without tabs), at most two lines of it. */
inline juce::Image noticeLineShowing (const juce::String& notice, bool besideTabs = true)
{
    auto expected = canvas (1000, 96, Theme::bg);
    juce::Graphics g (expected);
    g.setColour (Theme::text);
    g.setFont (Theme::font (10.0f, false));
    const auto x = besideTabs ? 520 : 224;
    WrappedText::draw (g, notice, { x, 50, 976 - x, 32 }, juce::Justification::centredLeft, 2);
    return expected;
}

/** The stub first, so the main component's controller is built with its address. */
struct StubHolder
{
    explicit StubHolder (const juce::var& news = juce::Array<juce::var>())
        : stub (demoCatalogue(), news)
    {
    }

    ServiceStub stub;
};
