#include "hub/Catalogue.h"
#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"

#include <functional>
#include <future>
#include <gtest/gtest.h>

class CatalogueTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    std::unique_ptr<Controller> controller = makeController();

    // No service answers: what is tested is what the hub makes of its cache and of what it adopts.
    std::unique_ptr<Controller> makeController() { return std::make_unique<Controller> (testEnvironment (tmp.root, unreachableAddress, MemoryCredentialStore(), nullptr, unreachableService())); }

    void TearDown() override
    {
        // The controller goes first, so that no task of its own is still using the support folder
        // when that is deleted. The deletion keeps one test's cache from becoming the next test's
        // starting catalogue.
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    // Hands the parsed JSON straight to adopt(), without a request or the cache file in between.
    void adoptJson (const char* json) { controller->adopt (juce::JSON::parse (json)); }

    /** Writes the catalogue cache the next controller starts from. */
    static bool writeCache (const juce::String& text)
    {
        const auto cache = vlm::supportFolder().getChildFile ("catalog.cache.json");
        // The folder may be gone, since TearDown deletes it, and the write needs it.
        cache.getParentDirectory().createDirectory();
        return cache.replaceWithText (text);
    }
};

TEST_F (CatalogueTest, VersionComparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        { "1.10", "1.9", true },
        { "1.9", "1.10", false },
        { "1.2", "1.2.0", false },
        { "1.2.0", "1.2", false },
        { "1.2.1", "1.2", true },
        { "2", "10", false },
        { "1.0-beta", "1.0", false },
        { "", "0", false },
        { "1..2", "1.0.1", true },
        { " 3", "2", true },
        { "-1", "0", false },
        { "2.0", "", true },
        // Runs of digits past 64 bits neither wrap around nor stop the comparison.
        { "99999999999999999999999", "1", true },
        { "1", "99999999999999999999999", false },
        { "1.99999999999999999999999", "1.99999999999999999999998", true },
        { "1.00099999999999999999999", "1.99999999999999999999998", false },
        { "4294967296", "1", true },
        { "1.4294967296", "1.1", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Controller::isNewer (c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

namespace
{
/** A cache of `count` products, each written by `product`, between `head` and `tail`. A
    stream, since a juce::String would grow quadratically. */
juce::String cacheOf (int count, const std::function<juce::String (int)>& product, const char* head = "{\"products\":[", const char* tail = "]}")
{
    juce::MemoryOutputStream text;
    text << head;
    // The comma precedes every product but the first, so a count of 2 gives head, product 0,
    // comma, product 1, tail.
    for (int i = 0; i < count; ++i)
        text << (i > 0 ? "," : "") << product (i);
    text << tail;
    return text.toUTF8();
}
} // namespace

TEST_F (CatalogueTest, AdoptionRules)
{
    adoptJson (R"([
        { "id": "quilon", "name": "Quilon", "version": 2, "price": { "cents": 4900, "currency": "EUR" },
          "platforms": ["mac", "linux"], "for_sale": false,
          "install": [ { "platform": "mac", "path": "Quilon.component", "to": "au" },
                       { "platform": "linux", "path": "Quilon.vst3", "to": "vst3" },
                       { "path": "Shared.ens", "to": "reaktor" },
                       { "platform": "", "path": "Any.ens", "to": "reaktor" } ] },
        { "id": "orsa", "platforms": ["mac", "LINUX"], "category": "" },
        { "id": "fenwy", "category": "reaktor" },
        { "id": "", "name": "no id" },
        { "name": "missing id" },
        "not an object"
    ])");

    const auto products = controller->getProducts();
    ASSERT_EQ (products.size(), 3);

    const auto& quilon = products.getReference (0);
    EXPECT_EQ (quilon.version, "2");
    EXPECT_EQ (quilon.priceCents, 4900);
    EXPECT_EQ (quilon.currency, "EUR");
    EXPECT_EQ (quilon.category, "plugin");
    EXPECT_FALSE (quilon.forSale);
    EXPECT_EQ (quilon.onMac, Controller::platform() == "linux" || Controller::platform() == "mac");
    ASSERT_EQ (quilon.items.size(), 3);
    EXPECT_EQ (quilon.items[0].path, Controller::platform() == "mac" ? "Quilon.component" : "Quilon.vst3");
    EXPECT_EQ (quilon.items[1].path, "Shared.ens");
    EXPECT_EQ (quilon.items[2].path, "Any.ens");

    const auto& orsa = products.getReference (1);
    EXPECT_EQ (orsa.onMac, Controller::platform() == "mac"); // platform names compare exactly
    EXPECT_TRUE (orsa.forSale);
    EXPECT_EQ (orsa.category, "plugin");

    EXPECT_EQ (products.getReference (2).category, "reaktor");
    EXPECT_FALSE (products.getReference (2).onMac); // no platforms: kept, shown as coming soon

    adoptJson ("{\"products\": []}"); // not an array: an empty list replaces the old one
    EXPECT_TRUE (controller->getProducts().isEmpty());
}

TEST_F (CatalogueTest, StartsFromTheCacheOfTheLastSuccessfulLoad)
{
    const auto cache = vlm::supportFolder().getChildFile ("catalog.cache.json");
    cache.getParentDirectory().createDirectory();
    cache.replaceWithText (R"({"products":[{"id":"quilon","name":"Quilon"},{"id":"fenwy"}]})");

    controller = makeController();
    ASSERT_EQ (controller->getProducts().size(), 2);
    EXPECT_FALSE (controller->offline.load());

    // The service cannot be reached: offline, and the cached catalogue stays.
    controller->reloadCatalog();
    ASSERT_TRUE (waitUntil ([&] { return controller->activeTasks == 0; }));
    EXPECT_TRUE (controller->offline.load());
    EXPECT_EQ (controller->getProducts().size(), 2);
    EXPECT_EQ (cache.loadFileAsString(), R"({"products":[{"id":"quilon","name":"Quilon"},{"id":"fenwy"}]})");
}

TEST_F (CatalogueTest, ACatalogueAdoptedWhileTheCacheIsReadIsNeverReplacedByIt)
{
    // A cache large enough to be still in reading when the fetched catalogue arrives.
    ASSERT_TRUE (writeCache (cacheOf (20000, [] (int i) {
        return "{\"id\":\"old-" + juce::String (i) + "\",\"name\":\"Old " + juce::String (i) + "\",\"tagline\":\"From the last run\"}";
    })));

    controller = makeController();
    adoptJson (R"([{"id":"quilon","name":"Quilon"}])");

    const auto products = controller->getProducts(); // waits for the cache's reader
    ASSERT_EQ (products.size(), 1);
    EXPECT_EQ (products.getReference (0).id, "quilon");
}

namespace
{
juce::String installableProducts (int count, const char* tail = "]}")
{
    // The path "a,b]" holds a comma and a bracket inside a string, so a search for the end of a
    // product that ignored quotes would cut in the wrong place.
    return cacheOf (
        count,
        [] (int i) { return "{\"id\":\"p-" + juce::String (i) + "\",\"name\":\"Product " + juce::String (i) + "\",\"install\":[{\"path\":\"a,b]\",\"to\":\"vst3\"}]}"; },
        "{\"etag\":\"x\",\"products\":[",
        tail);
}
} // namespace

TEST_F (CatalogueTest, ALargeCacheShowsItsFirstScreenThenTheWholeCatalogue)
{
    ASSERT_TRUE (writeCache (installableProducts (5000)));

    controller = makeController();
    EXPECT_GE (controller->getProducts().size(), 64); // at least the first screen, at once

    const auto whole = controller->getProductsOnceCacheRead();
    ASSERT_EQ (whole.size(), 5000);
    for (int i = 0; i < whole.size(); ++i)
        ASSERT_EQ (whole.getReference (i).id, "p-" + juce::String (i));
    EXPECT_EQ (whole.getReference (4999).items.getReference (0).path, "a,b]");

    // Two adoptions: the first screen, then the whole.
    EXPECT_EQ (controller->catalogueChangeCount(), 2);
}

TEST_F (CatalogueTest, ACacheWhoseFirstScreenIsLongShowsOnlyOnceReadWhole)
{
    // Products long enough that the first screen is not within the file's start.
    const auto description = juce::String::repeatedString ("Lorem ipsum ", 500);
    ASSERT_TRUE (writeCache (cacheOf (100, [&description] (int i) {
        return "{\"id\":\"p-" + juce::String (i) + "\",\"description\":\"" + description + "\"}";
    })));

    controller = makeController();
    EXPECT_EQ (controller->getProducts().size(), 100); // the first look is the whole
    EXPECT_EQ (controller->catalogueChangeCount(), 1);
}

TEST_F (CatalogueTest, ACacheDamagedAfterItsFirstScreenEndsEmpty)
{
    ASSERT_TRUE (writeCache (installableProducts (200, ",{\"id\":")));

    controller = makeController();
    EXPECT_TRUE (controller->getProductsOnceCacheRead().isEmpty());
    EXPECT_TRUE (controller->getProducts().isEmpty());
}

TEST_F (CatalogueTest, DamagedCacheLeavesTheCatalogueEmpty)
{
    const auto cache = vlm::supportFolder().getChildFile ("catalog.cache.json");
    cache.getParentDirectory().createDirectory();

    for (const auto& content : { juce::String ("{\"products\": [ {\"id\": "), juce::String::repeatedString ("[", 200000), juce::String ("42") })
    {
        cache.replaceWithText (content);
        controller = makeController();
        EXPECT_TRUE (controller->getProducts().isEmpty());
    }
}

TEST_F (CatalogueTest, StartKeepsPartialDownloadsOfVersionsTheCachedCatalogueStillOffers)
{
    const auto cache = vlm::supportFolder().getChildFile ("catalog.cache.json");
    cache.getParentDirectory().createDirectory();
    cache.replaceWithText (R"({"products":[{"id":"quilon","version":"1.2.0"},{"id":"fenwy","version":"1.1.0"}]})");

    controller.reset();
    const Installer installer (sandboxPaths (tmp.root));
    const auto offered = installer.partialDownloadFor ("quilon", "1.2.0");
    const auto withdrawn = installer.partialDownloadFor ("fenwy", "1.0.0");
    for (const auto& partial : { offered, withdrawn })
    {
        ASSERT_TRUE (partial.getParentDirectory().createDirectory());
        ASSERT_TRUE (partial.replaceWithText ("the first bytes of a package"));
    }

    controller = makeController();
    EXPECT_TRUE (waitUntil ([&] { return ! withdrawn.exists(); }));
    EXPECT_TRUE (offered.existsAsFile());
}

TEST_F (CatalogueTest, AFirstLookThatNeverComesHoldsTheCatalogueUpOnlyForAMoment)
{
    // A catalogue whose cache reader never takes its first look (it was never started, as a
    // read stuck on a slow disk never ends): the interface asks all the same, and must get an
    // answer.
    std::atomic<int> counter { 0 };
    WorkLane lane (1, counter);
    HubReport report;
    Api service (unreachableAddress, unreachableService());
    Catalogue catalogue (service, lane, report, tmp.root.getChildFile ("never-read.json"), tmp.root.getChildFile ("news.seen"));

    auto asked = std::async (std::launch::async, [&catalogue] { return catalogue.products().size(); });
    const bool answered = asked.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    if (! answered)
        catalogue.loadCache(); // its first look lets the waiting call go, so the test can end
    EXPECT_TRUE (answered);
    EXPECT_EQ (asked.get(), 0);

    // Once given up on, the first look is not waited for again.
    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_EQ (catalogue.products().size(), 0);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 5000u);
}
