#include "installer/Downloader.h"
#include "installer/Sha256.h"
#include "support/LoopbackListener.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The download engine against servers of the tests' own on loopback, hostile ones included.

namespace
{
/** A bare TCP server on 127.0.0.1: each connection gets the handler, which may say anything
    or nothing at all. The handler should return once `stopping` is raised. */
class RawServer
{
public:
    // The socket is opened before the thread starts, since the accept loop reads listener and
    // url() needs port. The thread is started in the body, not in the initialiser list, so clients
    // already exists when the first connection is added to it.
    explicit RawServer (std::function<void (int socket, const std::atomic<bool>& stopping)> handlerToUse)
        : handler (std::move (handlerToUse))
    {
        listener = listenOnLoopback (port);

        thread = std::thread ([this] {
            for (;;)
            {
                // Blocks until a client connects, or until the destructor shuts the listener down,
                // which makes accept fail and ends the loop.
                const int client = ::accept (listener, nullptr, nullptr);
                if (client < 0)
                    return;
                clients.emplace_back ([this, client] {
                    handler (client, stopping);
                    ::close (client);
                });
            }
        });
    }

    // Stops in a fixed order: the flag lets the handlers return, the shutdown wakes accept, and
    // the accept thread is joined before clients is walked, because that thread appends to it. A
    // handler that never returned would block the last joins for good.
    ~RawServer()
    {
        stopping = true;
        ::shutdown (listener, SHUT_RDWR);
        ::close (listener);
        thread.join();
        for (auto& c : clients)
            c.join();
    }

    juce::String url (const char* path = "/package.zip") const { return "http://127.0.0.1:" + juce::String (port) + path; }

private:
    std::function<void (int, const std::atomic<bool>&)> handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread thread;
    std::vector<std::thread> clients;
};

void waitWhileRunning (const std::atomic<bool>& stopping)
{
    while (! stopping)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that would
// end the test process. The result is dropped because a client hanging up early is expected here.
void say (int socket, const std::string& text) { juce::ignoreUnused (::send (socket, text.data(), text.size(), MSG_NOSIGNAL)); }

// Gives the same 300000 letters at every call, so digests can be compared: i = 0, 1, 2 yield a, h,
// o, and the pattern repeats after 26.
std::string packageBytes()
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char> ('a' + (i * 7) % 26);
    return bytes;
}

juce::String sha256Of (const std::string& bytes)
{
    vlm::Sha256 digest;
    digest.update (bytes.data(), bytes.size());
    return digest.finish();
}

/** Quick limits, so that the stall and size bounds show within a test's time. */
Downloader::Limits quickLimits()
{
    Downloader::Limits limits;
    limits.stallSeconds = 1;
    limits.connectTimeoutSeconds = 5;
    limits.maxBytesWithoutSize = 1 << 20;
    return limits;
}

class DownloaderTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    juce::File partial = tmp.root.getChildFile ("package.part");
    std::atomic<bool> cancel { false };

    Downloader::Result fetch (const juce::String& url, juce::int64 expectedSize, const Downloader::Limits& limits = quickLimits())
    {
        return Downloader::download (url, partial, expectedSize, nullptr, cancel, limits);
    }
};
} // namespace

TEST_F (DownloaderTest, HostileServersEndInTheirOutcome)
{
    struct Case
    {
        const char* name;
        std::function<void (int, const std::atomic<bool>&)> server;
        // What the caller tells the downloader to expect, apart from any Content-Length the server
        // sends; 0 means that no size is known.
        juce::int64 announcedSize;
        Downloader::Outcome expected;
        bool keepsPartial = false; // a body cut short is kept for the next attempt to resume
    };

    const Case cases[] = {
        { "headers that never finish", [] (int s, const auto& stop) { say (s, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n"); waitWhileRunning (stop); }, 10, Downloader::Outcome::connectionLost },
        { "a body trickling at a byte a second", [] (int s, const auto& stop) {
             say (s, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
             for (int i = 0; i < 100 && ! stop; ++i)
             {
                 say (s, "x");
                 std::this_thread::sleep_for (std::chrono::milliseconds (1000));
             } }, 100000, Downloader::Outcome::connectionLost, true },
        { "endless body past the announced size", [] (int s, const auto& stop) {
             // With neither a Content-Length nor chunks, the body lasts until the connection
             // closes, so it is the announced size that has to bound it: the second block makes
             // 131072 bytes, past 100000.
             say (s, "HTTP/1.1 200 OK\r\n\r\n");
             const std::string block (65536, 'z');
             while (! stop && ::send (s, block.data(), block.size(), MSG_NOSIGNAL) > 0) {} }, 100000, Downloader::Outcome::tooLarge },
        { "endless body with no size announced", [] (int s, const auto& stop) {
             say (s, "HTTP/1.1 200 OK\r\n\r\n");
             const std::string block (65536, 'z');
             while (! stop && ::send (s, block.data(), block.size(), MSG_NOSIGNAL) > 0) {} }, 0, Downloader::Outcome::tooLarge },
        { "an error status", [] (int s, const auto&) { say (s, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"); }, 0, Downloader::Outcome::failed },
        { "a redirect to another host", [] (int s, const auto&) { say (s, "HTTP/1.1 302 Found\r\nLocation: http://localhost:1/package.zip\r\nContent-Length: 0\r\n\r\n"); }, 0, Downloader::Outcome::failed },
    };

    for (const auto& c : cases)
    {
        const RawServer server (c.server);
        const auto result = fetch (server.url(), c.announcedSize);
        EXPECT_EQ (result.outcome, c.expected) << c.name;
        EXPECT_EQ (partial.exists(), c.keepsPartial) << c.name;
        // A partial file left by one case would otherwise be there for the next download to
        // resume.
        partial.deleteFile();
    }
}

TEST_F (DownloaderTest, CancelStopsAWaitForAServerThatNeverAnswers)
{
    const RawServer silent ([] (int, const std::atomic<bool>& stop) { waitWhileRunning (stop); });

    std::atomic<bool> finished { false };
    // A plain object is enough: the other thread writes it and this one reads it only after the
    // join.
    Downloader::Result result;
    std::thread downloading ([&] {
        // The default limits replace the quick ones, whose one-second stall limit could end the
        // wait before the cancel does.
        result = Downloader::download (silent.url(), partial, 0, nullptr, cancel, Downloader::Limits());
        finished = true;
    });

    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_FALSE (finished.load()); // still waiting: nothing else would end it for 30 s
    cancel = true;

    // Generous, yet far below the 30 s the stall limit would take.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    // An EXPECT rather than an ASSERT: returning here with the thread unjoined would terminate the
    // process.
    EXPECT_TRUE (finished.load());
    downloading.join();
    EXPECT_EQ (result.outcome, Downloader::Outcome::cancelled);
    EXPECT_FALSE (partial.exists());
}

TEST_F (DownloaderTest, ACutDownloadResumesWithARangeRequest)
{
    const auto bytes = packageBytes();
    std::atomic<int> requests { 0 }, rangeRequests { 0 };
    std::atomic<bool> cutFirst { true };

    LoopbackServer server;
    server.server.Get ("/package.zip", [&] (const httplib::Request& request, httplib::Response& response) {
        ++requests;
        if (request.has_header ("Range"))
            ++rangeRequests;

        // The first answer announces everything and stops half-way.
        response.set_content_provider (bytes.size(), "application/zip", [&] (size_t offset, size_t length, httplib::DataSink& sink) {
            // Returning false makes httplib give up the answer. Blocks begin at multiples of
            // 16384, so the first answer still sends from offset 147456, stops at 163840, the
            // first one beyond 150000, and leaves the client short of the 300000 announced.
            if (cutFirst && offset >= bytes.size() / 2)
                return false;
            sink.write (bytes.data() + offset, juce::jmin<size_t> (length, 16384));
            return true;
        });
    });
    server.start();
    const auto url = juce::String (server.base()) + "/package.zip";

    const auto cut = fetch (url, static_cast<juce::int64> (bytes.size()));
    EXPECT_EQ (cut.outcome, Downloader::Outcome::connectionLost);
    ASSERT_TRUE (partial.existsAsFile());
    EXPECT_GT (partial.getSize(), 0);

    cutFirst = false;
    const auto resumed = fetch (url, static_cast<juce::int64> (bytes.size()));
    EXPECT_EQ (resumed.outcome, Downloader::Outcome::done);
    EXPECT_TRUE (resumed.resumed);
    // Only the second fetch may ask for a range, as the first had no partial file to continue.
    EXPECT_EQ (rangeRequests.load(), 1);
    // The digest has to cover the bytes kept from the first attempt as well as those just
    // received.
    EXPECT_EQ (resumed.sha256, sha256Of (bytes));
    EXPECT_EQ (partial.getSize(), static_cast<juce::int64> (bytes.size()));
    EXPECT_EQ (vlm::sha256OfFile (partial), sha256Of (bytes));
}

TEST_F (DownloaderTest, AServerThatIgnoresTheRangeGetsAFreshStart)
{
    const auto bytes = packageBytes();
    std::atomic<bool> sawRange { false };

    // Whole answers only, whatever the request asks.
    const RawServer server ([&] (int s, const std::atomic<bool>&) {
        char request[4096] = {};
        const auto got = ::recv (s, request, sizeof (request) - 1, 0);
        if (got > 0 && std::string (request, static_cast<size_t> (got)).find ("Range: bytes=") != std::string::npos)
            sawRange = true;
        say (s, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (bytes.size()) + "\r\n\r\n" + bytes);
    });

    // These 29 bytes are not the start of the package, so appending the whole answer to them would
    // give 300029 bytes and another digest.
    partial.replaceWithText ("stale start of something else");
    const auto result = fetch (server.url(), static_cast<juce::int64> (bytes.size()));

    EXPECT_TRUE (sawRange.load());
    EXPECT_EQ (result.outcome, Downloader::Outcome::done);
    EXPECT_FALSE (result.resumed);
    EXPECT_EQ (result.sha256, sha256Of (bytes));
    EXPECT_EQ (partial.getSize(), static_cast<juce::int64> (bytes.size()));
}

TEST_F (DownloaderTest, RedirectsFollowOnlyToTheSameHostOrToHttps)
{
    struct Case
    {
        const char* from;
        const char* to;
        bool allowed;
    };

    // Port and scheme count as well as the host: 8080 to 8081 is refused, and so is a step from
    // https down to http on one host. An https target may be on another host.
    const Case cases[] = {
        { "http://127.0.0.1:8080/a.zip", "http://127.0.0.1:8080/b.zip", true },
        { "http://127.0.0.1:8080/a.zip", "https://cdn.example.com/a.zip", true },
        { "https://api.example.com/a.zip", "https://cdn.example.com/a.zip", true },
        { "http://127.0.0.1:8080/a.zip", "http://127.0.0.1:8081/a.zip", false },
        { "http://127.0.0.1:8080/a.zip", "http://evil.example.com/a.zip", false },
        { "https://api.example.com/a.zip", "http://api.example.com/a.zip", false },
        { "http://127.0.0.1/a.zip", "file:///etc/passwd", false },
        { "http://127.0.0.1/a.zip", "ftp://127.0.0.1/a.zip", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Downloader::redirectAllowed (c.from, c.to), c.allowed) << c.from << " -> " << c.to;

    // And a real one within the same server is followed.
    const auto bytes = packageBytes();
    LoopbackServer server;
    server.server.Get ("/old.zip", [] (const httplib::Request&, httplib::Response& response) { response.set_redirect ("/package.zip"); });
    server.server.Get ("/package.zip", [&] (const httplib::Request&, httplib::Response& response) { response.set_content (bytes, "application/zip"); });
    server.start();

    // No size is given, so the 300000 bytes have to fit under the 1048576 that quickLimits()
    // allows in that case.
    const auto result = fetch (juce::String (server.base()) + "/old.zip", 0);
    EXPECT_EQ (result.outcome, Downloader::Outcome::done);
    EXPECT_EQ (result.sha256, sha256Of (bytes));
}
