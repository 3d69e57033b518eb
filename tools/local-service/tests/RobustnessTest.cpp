// Hostile or broken requests get a clear 4xx with a JSON error, and the service keeps answering.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vlm;
using namespace vlm::test;

namespace
{
// A live process is not enough: it must also answer a plain read and complete a sign-in. The demo
// account must still have its original password when this is called.
void expectStillServing (LocalServiceProcess& service)
{
    EXPECT_TRUE (service.running());
    EXPECT_EQ (ServiceClient (service).get ("/v1/products?lang=en").status, 200);
    EXPECT_FALSE (ServiceClient (service).login (demoEmail, demoPassword).access.empty());
}
} // namespace

TEST (RobustnessTest, MalformedBodiesAreInvalidRequests)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    // Broken only by depth: the brackets match, and the 40,000 bytes leave the size limit out of
    // play.
    const std::string deepArrays = std::string (20000, '[') + std::string (20000, ']'); // under the body limit
    // Here the nesting sits inside a member, next to a usable password, so the outer object looks
    // like a normal request.
    const std::string deepInField = R"({"email":)" + std::string (5000, '[') + std::string (5000, ']')
                                    + R"(,"password":"0123456789"})";
    // Each level adds five characters in front and one behind, about 18,000 bytes for 3,000
    // levels.
    const std::string deepObjects = [] { std::string s; for (int i = 0; i < 3000; ++i) s += "{\"a\":"; return s + "1" + std::string (3000, '}'); }();

    // Some of these are valid JSON of the wrong shape, such as 42, an array, members of the wrong
    // type or an empty object. A handler must refuse those just like text that does not parse. A
    // body added here has to be invalid for all five paths below.
    const std::vector<std::pair<const char*, std::string>> bodies {
        { "empty body", "" },
        { "not JSON", "email=demo@velmora.example&password=velmora-demo" },
        { "truncated", R"({"email":"demo@velmora.example","password":)" },
        { "array", R"(["demo@velmora.example","velmora-demo"])" },
        { "string", R"("hello")" },
        { "number", "42" },
        { "trailing garbage", R"({"email":"demo@velmora.example","password":"velmora-demo"} x)" },
        { "two documents", R"({} {})" },
        { "single quotes", R"({'email':'demo@velmora.example'})" },
        { "bad escape", R"({"email":"\q"})" },
        { "short \\u escape", R"({"email":"\u12"})" },
        { "lone low surrogate", R"({"email":"\udc00"})" },
        { "raw control char", std::string ("{\"email\":\"a\x01\"}") },
        { "not UTF-8", std::string ("{\"email\":\"demo@velmora.example\",\"password\":\"velmora-demo\xff\"}") },
        { "comment", "// sign in\n{\"email\":\"demo@velmora.example\",\"password\":\"velmora-demo\"}" },
        { "leading zero", R"({"email":01})" },
        { "nan", R"({"email":NaN})" },
        { "deep arrays", deepArrays },
        { "deep in a field", deepInField },
        { "deep objects", deepObjects },
        { "wrong types", R"({"email":true,"password":12345678901,"refresh_token":{},"token":[]})" },
        { "empty object", "{}" },
    };

    // Five paths times 22 bodies. Only 400 passes, so a refusal for too many requests would show
    // up as a failure as well.
    for (const auto* path : { "/v1/auth/register", "/v1/auth/login", "/v1/auth/refresh", "/v1/auth/forgot-password", "/v1/auth/reset-password" })
    {
        for (const auto& [name, body] : bodies)
        {
            // body is a std::string, so it is sent byte for byte. The Json overload of post would
            // write it anew and could not carry broken text.
            const auto answer = http.post (path, body);
            EXPECT_EQ (answer.status, 400) << path << ": " << name;
            EXPECT_EQ (answer.errorCode(), "invalid_request") << path << ": " << name;
        }
    }
    expectStillServing (service);
}

TEST (RobustnessTest, HugeBodiesAreRefusedBeforeTheyAreRead)
{
    // A low limit lets a small body cross it.
    LocalServiceProcess service ({ "--max-body", "4096" });
    ServiceClient http (service);

    // Within the limit, a long but valid body is handled normally.
    const auto padded = Json { { "email", "nobody@example.com" }, { "lang", "en" }, { "padding", std::string (3000, 'x') } };
    // About 3,050 bytes with the member names, so below 4,096. The extra padding member is
    // ignored, and the answer is 200 although this test never registers the address.
    EXPECT_EQ (http.post ("/v1/auth/forgot-password", padded).status, 200);

    // The first size is just over the limit and must get a proper answer. The second is large
    // enough for the connection to close while the client is still sending.
    for (const size_t size : { size_t (5000), size_t (2 * 1024 * 1024) })
    {
        const std::string body = R"({"email":"nobody@example.com","padding":")" + std::string (size, 'x') + "\"}";
        const auto answer = http.post ("/v1/auth/forgot-password", body);
        // The service may close the connection while a large body is still being sent.
        if (answer.status != 0)
        {
            EXPECT_EQ (answer.status, 413) << size;
            EXPECT_EQ (answer.errorCode(), "payload_too_large") << size;
        }
        else
        {
            // Reached when no answer came back. 5000 is not greater than 5000, so the small body
            // fails here, while 2 MiB passes.
            EXPECT_GT (size, size_t (5000)) << "a small oversized body must get an answer";
        }
    }
    expectStillServing (service);
}

TEST (RobustnessTest, UnknownPathsAndMethodsGetJsonErrors)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    // Some of these come close to real routes: the login path is opened with GET instead of POST,
    // and the download path lacks its platform. They get the same 404 as a path that does not
    // exist at all.
    for (const auto* path : { "/", "/v1", "/v1/auth/login", "/v1/products/quilon", "/v1/download/quilon", "/v2/news" })
    {
        const auto answer = http.get (path);
        EXPECT_EQ (answer.status, 404) << path;
        EXPECT_EQ (answer.errorCode(), "not_found") << path;
    }

    // The exact code is left open here; it only has to be a client error and not a server failure.
    const auto postOnRead = http.post ("/v1/products", "{}");
    EXPECT_GE (postOnRead.status, 400);
    EXPECT_LT (postOnRead.status, 500);

    // ServiceClient offers GET and POST only, so DELETE goes through the HTTP library directly.
    httplib::Client raw (service.baseUrl());
    const auto deleted = raw.Delete ("/v1/news");
    // Must stop the test on failure, because the result has no response to look at when the
    // connection failed.
    ASSERT_TRUE (deleted);
    EXPECT_GE (deleted->status, 400);
    EXPECT_LT (deleted->status, 500);

    expectStillServing (service);
}

TEST (RobustnessTest, BurstOfConnectionsIsAnsweredInFull)
{
    // Sign-ins with a real hash cost keep the workers busy while the connections pile up.
    LocalServiceProcess service ({ "--pwhash-ops", "2", "--pwhash-mem-kib", "16384" });
    // One client can serve all threads, because each call opens its own connection and only reads
    // the stored base address.
    ServiceClient http (service);

    constexpr size_t clients = 64;
    // Sized up front, so each thread writes to its own element without a lock and the vector never
    // moves.
    std::vector<Answer> answers (clients);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. The references stay
    // valid because the threads are joined before the function returns.
    for (size_t i = 0; i < clients; ++i)
        threads.emplace_back ([&http, &answers, i] {
            const auto email = "user" + std::to_string (i) + "@example.com"; // one address each: no rate limit
            answers[i] = http.post ("/v1/auth/login", Json { { "email", email }, { "password", "wrong password" } });
        });
    // The answers may be read only after each thread has finished writing its own.
    for (auto& t : threads)
        t.join();

    // A connection that was dropped or timed out has status 0 and fails here, with the reason
    // printed from failure.
    for (size_t i = 0; i < clients; ++i)
        EXPECT_EQ (answers[i].status, 401) << i << " " << answers[i].failure;
    expectStillServing (service);
}

TEST (RobustnessTest, RawGarbageOnTheSocketDoesNotStopTheService)
{
    LocalServiceProcess service;

    // The first entry needs its explicit length because it ends in a NUL. The last two are proper
    // request heads whose Content-Length is negative or too large for 64 bits, so the number
    // itself has to be refused.
    for (const auto& garbage : std::vector<std::string> { std::string ("\x16\x03\x01\x02\x00", 5), std::string ("GET\r\n\r\n"), std::string ("POST /v1/auth/login HTTP/1.1\r\nContent-Length: -5\r\n\r\n"), std::string ("POST /v1/auth/login HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n") })
    {
        auto sock = ::socket (AF_INET, SOCK_STREAM, 0);
        ASSERT_GE (sock, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        // Port and address go into the structure in network byte order.
        address.sin_port = htons (static_cast<uint16_t> (service.port()));
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ASSERT_EQ (::connect (sock, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        (void) ::send (sock, garbage.data(), garbage.size(), MSG_NOSIGNAL);
        ::shutdown (sock, SHUT_WR);
        char buffer[512];
        // The sending side is already closed, so the service sees the end of the input. The two
        // seconds keep the test from hanging if it neither answers nor closes.
        timeval timeout { 2, 0 };
        ::setsockopt (sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        // Reads until the service closes (0) or the wait ends (-1). What it answers does not
        // matter here, only that it survives.
        while (::recv (sock, buffer, sizeof (buffer), 0) > 0)
        {
        }
        ::close (sock);
    }
    expectStillServing (service);
}

TEST (RobustnessTest, BadCommandLinesAreRefused)
{
    // The process number keeps test runs at the same time apart.
    const auto freshData = "/tmp/vlm-local-service-fresh-" + std::to_string (::getpid());
    // Each line is wrong in one way: a port above 65535, a lifetime of zero, a word for a number,
    // a password of five characters, an unknown option, a missing value, a folder that cannot be
    // created, and a missing demo folder next to a usable data folder.
    for (const auto& args : std::vector<std::vector<std::string>> { { "--port", "70000" },
                                                                    { "--access-ttl", "0" },
                                                                    { "--login-window", "ten" },
                                                                    { "--demo-password", "short" },
                                                                    { "--no-such-option" },
                                                                    { "--data" },
                                                                    { "--data", "/proc/no-such-folder" },
                                                                    { "--data", freshData, "--demo", "/no/such/demo" } })
    {
        // The constructor has to report the failed start as an exception, so no client is needed.
        EXPECT_THROW (LocalServiceProcess service (args), std::runtime_error) << args[0];
    }
    // The last case may have created the data folder before the demo folder was refused.
    // remove_all also accepts a folder that is not there.
    std::filesystem::remove_all (freshData);
}

TEST (RobustnessTest, BusyPortIsReportedNotIgnored)
{
    LocalServiceProcess first;
    // The first service must still be alive here, since it is what keeps the port busy.
    EXPECT_THROW (LocalServiceProcess second ({ "--port", std::to_string (first.port()) }), std::runtime_error);
    // The failed second start must not have disturbed the service that owns the port.
    expectStillServing (first);
}
