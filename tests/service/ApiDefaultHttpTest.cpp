/*
 * Runs the function returned by Api::defaultHttp against a real HTTP server on the loopback
 * interface. The tests check what reaches the server and what the caller gets back. An HTTP status
 * such as 404 or 302 is passed on as it is, while a failed connection or an answer too long to
 * accept gives status 0 and an empty body. Handlers are registered before the server starts.
 */
#include "service/Api.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

TEST (ApiDefaultHttpTest, SendsHeadersBodyAndCapturesStatusOverLoopback)
{
    LoopbackServer loopback;
    std::string lastBody, lastMethod, lastContentType, lastAuthorization;

    auto record = [&] (const httplib::Request& req, httplib::Response& res) {
        lastContentType = req.get_header_value ("Content-Type");
        // A missing header also reads as an empty string, so it is given a text of its own.
        lastAuthorization = req.has_header ("Authorization") ? req.get_header_value ("Authorization") : "(none)";
        lastBody = req.body;
        lastMethod = req.method;
        res.status = req.path == "/missing" ? 404 : 201;
        res.set_content ("{\"seen\":true}", "application/json");
    };
    // The pattern is matched against the path without its query. PUT has no route, so a request
    // really sent as PUT would never reach the recorder.
    loopback.server.Get ("/.*", record);
    loopback.server.Post ("/.*", record);
    loopback.start();

    const auto http = Api::defaultHttp();

    auto response = http ("GET", loopback.base() + "/v1/products?lang=de", {}, "tok", {});
    EXPECT_EQ (response.status, 201);
    EXPECT_EQ (response.body, "{\"seen\":true}");
    EXPECT_EQ (lastMethod, "GET");
    EXPECT_EQ (lastContentType, "application/json");
    EXPECT_EQ (lastAuthorization, "Bearer tok");

    // With an empty token the header must be left out altogether, not sent as a bare "Bearer".
    response = http ("POST", loopback.base() + "/v1/auth/login", "{\"a\":1}", {}, {});
    EXPECT_EQ (lastMethod, "POST");
    EXPECT_EQ (lastBody, "{\"a\":1}");
    EXPECT_EQ (lastContentType, "application/json");
    EXPECT_EQ (lastAuthorization, "(none)");

    response = http ("PUT", loopback.base() + "/missing", "ignored", {}, {});
    EXPECT_EQ (lastMethod, "GET"); // anything but "POST" is a GET
    EXPECT_EQ (response.status, 404);
    EXPECT_EQ (response.body, "{\"seen\":true}");
}

TEST (ApiDefaultHttpTest, NothingListeningGivesStatusZero)
{
    int port = 0;
    {
        // Started just to obtain a port, which is copied out because the server is gone at the end
        // of the block.
        LoopbackServer closed;
        closed.start();
        port = closed.port;
    }

    const auto response = Api::defaultHttp() ("GET", "http://127.0.0.1:" + juce::String (port) + "/v1/news", {}, {}, {});
    EXPECT_EQ (response.status, 0);
    EXPECT_EQ (response.body, "");
    EXPECT_EQ (Api::parse (response).error, "network");
}

TEST (ApiDefaultHttpTest, HugeEndlessAndRedirectedAnswersAreNotUsed)
{
    // Declared before the server so that it outlives the handler that reads it.
    std::atomic<bool> stop { false };
    LoopbackServer loopback;
    loopback.server.Get ("/small", [] (const httplib::Request&, httplib::Response& res) { res.set_content ("{\"products\":[]}", "application/json"); });
    loopback.server.Get ("/huge", [] (const httplib::Request&, httplib::Response& res) {
        // 17 MiB of spaces before "{}" is still valid JSON, so its size is the reason it is
        // refused.
        res.set_content (std::string (17 << 20, ' ') + "{}", "application/json");
    });
    loopback.server.Get ("/endless", [&] (const httplib::Request&, httplib::Response& res) {
        // A chunked answer announces no length, so the client has to count what arrives, 65 536
        // bytes per block here.
        res.set_chunked_content_provider ("application/json", [&] (size_t, httplib::DataSink& sink) {
            const std::string block (1 << 16, '[');
            return ! stop && sink.write (block.data(), block.size());
        });
    });
    // Leads to an answer that is accepted when asked for directly, so following it would show as
    // 200.
    loopback.server.Get ("/moved", [&] (const httplib::Request&, httplib::Response& res) { res.set_redirect (loopback.base() + "/small"); });
    loopback.start();

    const auto http = Api::defaultHttp();
    // Shows that an ordinary answer gets through, so the zeros below come from the answers
    // themselves.
    EXPECT_EQ (http ("GET", loopback.base() + "/small", {}, {}, {}).status, 200);

    for (const auto* path : { "/huge", "/endless" })
    {
        const auto response = http ("GET", loopback.base() + path, {}, {}, {});
        EXPECT_EQ (response.status, 0) << path;
        EXPECT_EQ (response.body, "") << path;
    }
    // Makes the endless provider return false if it is still being called, so that it cannot hold
    // up the server's shutdown.
    stop = true;

    // Not followed: the redirect's own status comes back, and nothing of where it leads.
    const auto moved = http ("GET", loopback.base() + "/moved", {}, {}, {});
    EXPECT_EQ (moved.status, 302);
    EXPECT_FALSE (Api::parse (moved).ok());
}
