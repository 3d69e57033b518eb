#pragma once

#include "hub/ServiceMessages.h"
#include "installer/PackageSignature.h"
#include "installer/Sha256.h"
#include "installer/TestSigner.h"
#include "support/LoopbackServer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/** A stand-in for the account and catalogue service, on real HTTP over loopback, for the
    tests of the hub's own logic (the real service's answers are tested against the local
    service itself). It signs in one account, turns refresh tokens over once each, serves a
    catalogue and download information the test sets, and the packages it is given; it
    records the target of every request as it arrived. */
class StandInService
{
public:
    static constexpr const char* email = "someone@velmora.example";
    static constexpr const char* password = "the right password";

    StandInService()
    {
        auto& s = loopback.server;
        s.set_pre_routing_handler ([this] (const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard<std::mutex> held (lock);
            targets.push_back (req.target);
            if (sheddingLeft > 0 && req.path.rfind (sheddingPrefix, 0) == 0)
            {
                --sheddingLeft;
                if (! sheddingRetryAfter.empty())
                    res.set_header ("Retry-After", sheddingRetryAfter);
                refuse (res, 503, "internal");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Post ("/v1/auth/login", [this] (const httplib::Request& req, httplib::Response& res) {
            const auto body = juce::JSON::parse (juce::String (req.body));
            if (body["email"].toString() != email || body["password"].toString() != password)
                return refuse (res, 401, "bad_credentials");
            answerTokens (res);
        });
        s.Post ("/v1/auth/refresh", [this] (const httplib::Request& req, httplib::Response& res) {
            const auto sent = juce::JSON::parse (juce::String (req.body))["refresh_token"].toString();
            {
                const std::lock_guard<std::mutex> held (lock);
                if (sent.isEmpty() || sent != juce::String (liveRefresh))
                    return refuse (res, 401, "unauthorized");
            }
            answerTokens (res);
        });
        s.Post ("/v1/auth/register", [] (const httplib::Request&, httplib::Response& res) { res.status = 201; res.set_content ("{}", "application/json"); });
        s.Post ("/v1/auth/forgot-password", [] (const httplib::Request&, httplib::Response& res) { res.set_content ("{}", "application/json"); });
        s.Get ("/v1/products", [this] (const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard<std::mutex> held (lock);
            answerTagged (req, res, "{\"products\":" + productsJson + "}");
        });
        s.Get ("/v1/news", [this] (const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard<std::mutex> held (lock);
            answerTagged (req, res, "{\"news\":" + newsJson + "}");
        });
        s.Get (R"(/v1/download/([^/]*)/([^/]*))", [this] (const httplib::Request& req, httplib::Response& res) {
            if (! authorised (req))
                return refuse (res, 401, "unauthorized");
            const std::lock_guard<std::mutex> held (lock);
            const auto found = downloads.find (req.matches[1].str());
            if (found == downloads.end())
                return refuse (res, 404, "not_found");
            res.set_content (found->second, "application/json");
        });
        s.Get (R"(/packages/(.*))", [this] (const httplib::Request& req, httplib::Response& res) {
            if (holding)
                packagesReleased.wait (60000);
            const std::lock_guard<std::mutex> held (lock);
            const auto found = packages.find (req.matches[1].str());
            if (found == packages.end())
                return refuse (res, 404, "not_found");
            res.set_content (found->second, "application/zip");
        });
        loopback.start();
    }

    /** Lets every held package request go, so the server's threads end before it stops. */
    ~StandInService() { releasePackages(); }

    /** Answers the next requests whose path starts with the prefix 503, with this Retry-After
        (none when empty), as a service shedding load does. */
    void shedLoad (const std::string& pathPrefix, int requests, const std::string& retryAfter)
    {
        const std::lock_guard<std::mutex> held (lock);
        sheddingPrefix = pathPrefix;
        sheddingLeft = requests;
        sheddingRetryAfter = retryAfter;
    }

    /** Holds every package request, before its answer, until releasePackages(). */
    void holdPackages()
    {
        packagesReleased.reset();
        holding = true;
    }

    /** Answers the held package requests, and every later one at once. */
    void releasePackages()
    {
        holding = false;
        packagesReleased.signal();
    }

    /** Offers a product in the catalogue (after those offered before) with one plug-in item,
        and serves this ZIP for it at this version, its download information naming the
        version, the size and the checksum. */
    void publish (const juce::String& id, const juce::String& name, const juce::String& version, const juce::File& zip, const juce::String& item)
    {
        juce::MemoryBlock bytes;
        zip.loadFileAsData (bytes);
        addPackage (id.toStdString() + ".zip", std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));

        auto info = std::make_unique<juce::DynamicObject>();
        info->setProperty ("url", juce::String (base()) + "/packages/" + id + ".zip");
        info->setProperty ("sha256", vlm::sha256OfFile (zip));
        info->setProperty ("size", static_cast<juce::int64> (bytes.getSize()));
        info->setProperty ("version", version);
        // Signed with the development key that loopback services are trusted with, as the
        // local service signs; a host no key covers ignores it.
        const auto statement = vlm::PackageSignature::statement (id, version, vlm::platformKey(), static_cast<juce::int64> (bytes.getSize()), vlm::sha256OfFile (zip));
        info->setProperty ("signature", TestSigner (TestSigner::developmentSeed).sign (statement));
        setDownload (id.toStdString(), juce::JSON::toString (juce::var (info.release()), true).toStdString());

        const std::lock_guard<std::mutex> held (lock);
        published[id] = "{\"id\":\"" + id + "\",\"name\":\"" + name + "\",\"version\":\"" + version
                        + "\",\"platforms\":[\"linux\",\"mac\"],\"install\":[{\"path\":\"" + item + "\",\"to\":\"vst3\"}]}";
        if (! publishedOrder.contains (id))
            publishedOrder.add (id);
        juce::StringArray entries;
        for (const auto& each : publishedOrder)
            entries.add (published[each]);
        productsJson = ("[" + entries.joinIntoString (",") + "]").toStdString();
    }

    /** The base address; `host` may name loopback in another form (such as "127.1", which no
        package key covers). */
    std::string base (const std::string& host = "127.0.0.1") const { return "http://" + host + ":" + std::to_string (loopback.port); }

    /** Replaces the catalogue, a JSON array of products. */
    void setProducts (std::string json)
    {
        const std::lock_guard<std::mutex> held (lock);
        productsJson = std::move (json);
    }

    /** Replaces the news, a JSON array of items, newest first. */
    void setNews (std::string json)
    {
        const std::lock_guard<std::mutex> held (lock);
        newsJson = std::move (json);
    }

    /** Serves a package at base + "/packages/" + name. */
    void addPackage (const std::string& name, std::string bytes)
    {
        const std::lock_guard<std::mutex> held (lock);
        packages[name] = std::move (bytes);
    }

    /** What a download request for this product id (as the service reads it) is answered. */
    void setDownload (const std::string& productId, std::string json)
    {
        const std::lock_guard<std::mutex> held (lock);
        downloads[productId] = std::move (json);
    }

    /** The targets of the requests so far, as they arrived. */
    std::vector<std::string> requestTargets() const
    {
        const std::lock_guard<std::mutex> held (lock);
        return targets;
    }

private:
    mutable std::mutex lock;
    std::string productsJson = "[]", newsJson = "[]";
    std::map<std::string, std::string> downloads, packages;
    std::string sheddingPrefix, sheddingRetryAfter;
    int sheddingLeft = 0;
    std::vector<std::string> targets;
    std::map<juce::String, juce::String> published;
    juce::StringArray publishedOrder;
    std::atomic<bool> holding { false };
    juce::WaitableEvent packagesReleased { true }; // manual reset: one signal answers every held request
    std::string liveAccess, liveRefresh;
    int issued = 0;
    // Last, so that it goes first: its threads may be in a handler that reads the members above.
    LoopbackServer loopback;

    /** Answers with an entity tag of the body, or 304 when the request named that tag. */
    static void answerTagged (const httplib::Request& req, httplib::Response& res, const std::string& body)
    {
        const auto tag = "\"" + std::to_string (std::hash<std::string>() (body)) + "\"";
        res.set_header ("ETag", tag);
        if (req.get_header_value ("If-None-Match") == tag)
        {
            res.status = 304;
            return;
        }
        res.set_content (body, "application/json");
    }

    static void refuse (httplib::Response& res, int status, const char* code)
    {
        res.status = status;
        res.set_content (std::string ("{\"error\":{\"code\":\"") + code + "\"}}", "application/json");
    }

    void answerTokens (httplib::Response& res)
    {
        const std::lock_guard<std::mutex> held (lock);
        ++issued;
        liveAccess = "access-" + std::to_string (issued);
        liveRefresh = "refresh-" + std::to_string (issued);
        res.set_content ("{\"access_token\":\"" + liveAccess + "\",\"refresh_token\":\"" + liveRefresh + "\"}", "application/json");
    }

    bool authorised (const httplib::Request& req) const
    {
        const std::lock_guard<std::mutex> held (lock);
        return ! liveAccess.empty() && req.get_header_value ("Authorization") == "Bearer " + liveAccess;
    }
};
