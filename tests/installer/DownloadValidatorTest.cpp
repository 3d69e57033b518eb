/*
 * Checks that a resumed download never joins bytes of two different packages. A scripted server
 * answers each connection with a reply built from the request's head, and a flag switches it
 * between the first run, usually cut half-way, and the second. Some tests call Downloader directly
 * to see its outcome, digest and resumed flag; others go through the installer to see what ends up
 * installed. The recorded request heads show which Range and If-Range were sent. Every server is
 * declared after the locals its handler refers to, so it is gone before they are.
 */
#include "installer/DiskLayout.h"
#include "installer/Downloader.h"
#include "installer/Sha256.h"
#include "support/InstallerFixture.h"
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

// Resumes that name the answer they continue (If-Range), against a server of the tests' own on
// loopback: the point is answers the local service never gives (a range at another offset, a
// weak ETag), and a package republished between two runs at the test's chosen moment.

namespace validator_test
{
/** One answer per connection: the handler reads the request's head and returns the whole
    reply, which may announce more body than it holds, as a cut connection does. */
class ScriptedServer
{
public:
    // The thread starts last, when the socket and port are set, as it uses the socket at once.
    // Connections are served one after another, so the handler is not run twice at the same time,
    // but it does run on this thread and not on the test's.
    explicit ScriptedServer (std::function<std::string (const std::string& head)> handlerToUse)
        : handler (std::move (handlerToUse))
    {
        listener = listenOnLoopback (port);

        thread = std::thread ([this] {
            for (;;)
            {
                const int client = ::accept (listener, nullptr, nullptr);
                // Fails once the destructor shuts the socket down, which is how the thread ends.
                if (client < 0)
                    return;
                std::string head;
                char buffer[4096];
                // The head may arrive in several pieces; the blank line ends it. If the client
                // leaves earlier, the handler gets what there is.
                while (head.find ("\r\n\r\n") == std::string::npos)
                {
                    const auto got = ::recv (client, buffer, sizeof (buffer), 0);
                    if (got <= 0)
                        break;
                    head.append (buffer, static_cast<size_t> (got));
                }
                const auto reply = handler (head);
                // MSG_NOSIGNAL because the client may already have hung up, and the signal would
                // then kill the test process. Closing right after the reply is what turns a body
                // shorter than its Content-Length into a cut connection.
                juce::ignoreUnused (::send (client, reply.data(), reply.size(), MSG_NOSIGNAL));
                ::close (client);
            }
        });
    }

    ~ScriptedServer()
    {
        ::shutdown (listener, SHUT_RDWR);
        ::close (listener);
        // Shutting the socket down comes first, as it wakes the blocked accept; joining before
        // that would wait for ever. The handler and socket number must outlive the thread.
        thread.join();
    }

    juce::String url() const { return "http://127.0.0.1:" + juce::String (port) + "/package.zip"; }

private:
    std::function<std::string (const std::string&)> handler;
    int listener = -1;
    // Filled in by listenOnLoopback, and read by url() only after construction.
    int port = 0;
    std::thread thread;
};

/** A request header's value, empty when the request has none. */
std::string headerOf (const std::string& head, const char* name)
{
    // Names match in any letter case. Only the first colon splits the line, so a date such as
    // 10:00:00 stays whole in the value.
    for (const auto& line : juce::StringArray::fromLines (juce::String (head)))
        if (line.startsWithIgnoreCase (juce::String (name) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().toStdString();
    return {};
}

// From 'a' the letters run a, h, o, b and so on within a to t; from 'e' they run within e to x.
// Both have 200000 bytes and differ at every position, so the size cannot tell two such packages
// apart and any mixture changes the digest.
std::string publishedBytes (char first)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char> (first + (i * 7) % 20);
    return bytes;
}

juce::String digestOf (const std::string& bytes)
{
    vlm::Sha256 digest;
    digest.update (bytes.data(), bytes.size());
    return digest.finish();
}

std::string wholeAnswer (const std::string& bytes, const std::string& validatorHeaders, size_t sendOnly = std::string::npos)
{
    // The length announced is that of the whole body even when sendOnly cuts it: 200000 announced
    // and 100000 sent looks like a lost connection. Each validator header must bring its own line
    // end, because the blank line follows directly.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (bytes.size()) + "\r\n" + validatorHeaders + "\r\n" + bytes.substr (0, sendOnly);
}

std::string partAnswer (const std::string& bytes, size_t from, const std::string& validatorHeaders)
{
    // For 200000 bytes from 100000 the range reads 100000-199999/200000 and the length 100000; the
    // last position is inclusive, hence the -1. The start must lie below the size.
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string (from) + "-" + std::to_string (bytes.size() - 1) + "/"
           + std::to_string (bytes.size()) + "\r\nContent-Length: " + std::to_string (bytes.size() - from) + "\r\n" + validatorHeaders + "\r\n"
           + bytes.substr (from);
}
} // namespace validator_test

using namespace validator_test;

class DownloadValidatorTest : public InstallerFixture
{
protected:
    juce::File partial = tmp.root.getChildFile ("package.part");
    std::atomic<bool> cancel { false };
    // Guards the list while record adds to it on the server's thread.
    std::mutex mutex;
    std::vector<std::string> requests;

    // Calls the downloader without the installer around it, so no expected checksum is involved
    // and the result shows its own decisions. The short limits keep a stalled connection from
    // holding up the test.
    Downloader::Result fetch (const juce::String& url, juce::int64 size)
    {
        Downloader::Limits limits;
        limits.stallSeconds = 5;
        limits.connectTimeoutSeconds = 5;
        return Downloader::download (url, partial, size, nullptr, cancel, limits);
    }

    void record (const std::string& head)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        requests.push_back (head);
    }

    /** A real package whose one file holds this text, as the bytes a server sends. */
    std::string packageHolding (const char* zipName, const juce::String& text)
    {
        const auto zip = tmp.root.getChildFile (zipName);
        ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", text).writeTo (zip);
        juce::MemoryBlock bytes;
        zip.loadFileAsData (bytes);
        return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
    }

    juce::String installQuilon (const juce::String& url, const std::string& package)
    {
        const std::atomic<bool> never { false };
        // Size and digest come from the package given here, not from what the server sends, so a
        // test can expect the new package while an older one's bytes are still on disk.
        return installer.install ("quilon", "1.0", url, static_cast<juce::int64> (package.size()), digestOf (package), itemsOf ({ { "Quilon.vst3", "vst3" } }), recorder(), never);
    }

    juce::String installedText() const { return vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(); }
};

TEST_F (DownloadValidatorTest, APackageRepublishedBetweenTwoRunsStartsAgainFromItsFirstByte)
{
    const auto before = publishedBytes ('a');
    const auto after = publishedBytes ('e');
    // Atomic, as the test changes it between the runs while the handler reads it on the server's
    // thread.
    std::atomic<int> run { 0 };

    // An HTTP server that honours If-Range: a range only of the file its ETag names.
    const ScriptedServer server ([&] (const std::string& head) {
        record (head);
        // Sends 100000 of the 200000 bytes, which leaves a partial file that belongs to the
        // "first" ETag.
        if (run == 0)
            return wholeAnswer (before, "ETag: \"first\"\r\n", before.size() / 2);
        const auto range = headerOf (head, "Range");
        if (! range.empty() && headerOf (head, "If-Range") == "\"second\"")
            return partAnswer (after, static_cast<size_t> (juce::String (range).fromFirstOccurrenceOf ("=", false, false).getLargeIntValue()), "ETag: \"second\"\r\n");
        // A range without If-Range is served whatever the client holds. A downloader that left the
        // header out would get the new file's second half after the old file's first, and the
        // digest checks below would fail.
        if (! range.empty() && headerOf (head, "If-Range").empty())
            return partAnswer (after, static_cast<size_t> (juce::String (range).fromFirstOccurrenceOf ("=", false, false).getLargeIntValue()), "ETag: \"second\"\r\n");
        return wholeAnswer (after, "ETag: \"second\"\r\n");
    });

    const auto size = static_cast<juce::int64> (before.size());
    // The size fits both versions, so the second run cannot notice the change by length.
    EXPECT_EQ (fetch (server.url(), size).outcome, Downloader::Outcome::connectionLost);
    ASSERT_GT (partial.getSize(), 0);

    run = 1;
    const auto result = fetch (server.url(), size);

    // Two in all: the whole answer to the conditional range is used as it comes, without a third
    // request.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (headerOf (requests[1], "If-Range"), "\"first\"");
    EXPECT_EQ (result.outcome, Downloader::Outcome::done);
    EXPECT_FALSE (result.resumed);
    // The digest must cover the new bytes alone; one still holding the discarded half would
    // differ.
    EXPECT_EQ (result.sha256, digestOf (after));
    EXPECT_EQ (vlm::sha256OfFile (partial), digestOf (after));
}

TEST_F (DownloadValidatorTest, APartAtAnotherOffsetThanAskedIsRefusedAndTheKeptBytesStay)
{
    const auto bytes = publishedBytes ('a');
    std::atomic<int> run { 0 };

    // The second answer claims to continue, yet starts a hundred bytes early.
    const ScriptedServer server ([&] (const std::string& head) {
        record (head);
        if (run == 0)
            return wholeAnswer (bytes, "ETag: \"only\"\r\n", bytes.size() / 2);
        // Starts at 99900 where 100000 was asked for. Appending it would put a hundred bytes in
        // the file twice.
        return partAnswer (bytes, bytes.size() / 2 - 100, "ETag: \"only\"\r\n");
    });

    const auto size = static_cast<juce::int64> (bytes.size());
    EXPECT_EQ (fetch (server.url(), size).outcome, Downloader::Outcome::connectionLost);
    const auto kept = partial.getSize();
    ASSERT_GT (kept, 0);

    run = 1;
    const auto result = fetch (server.url(), size);

    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (headerOf (requests[1], "Range"), "bytes=" + std::to_string (kept) + "-");
    // A failure and not a fresh start: the kept bytes are still good, and the digest below shows
    // that nothing was added or changed.
    EXPECT_EQ (result.outcome, Downloader::Outcome::failed);
    EXPECT_EQ (partial.getSize(), kept);
    EXPECT_EQ (vlm::sha256OfFile (partial), digestOf (bytes.substr (0, static_cast<size_t> (kept))));
}

TEST_F (DownloadValidatorTest, AWeakETagIsNeverSentInIfRange)
{
    struct Case
    {
        const char* validators; // of the answer the download began with
        const char* expectedIfRange; // on the resume
    };
    // If-Range needs a strong validator, as HTTP defines it: a weak ETag does not promise
    // identical bytes. So the date stands in for a weak ETag, a strong ETag comes before the date,
    // and with a weak ETag alone the range is asked for without a condition.
    const Case cases[] = {
        { "ETag: W/\"weak\"\r\nLast-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n", "Tue, 01 Dec 2026 10:00:00 GMT" },
        { "ETag: \"strong\"\r\nLast-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n", "\"strong\"" },
        { "ETag: W/\"weak\"\r\n", "" },
    };

    const auto bytes = publishedBytes ('a');
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.validators);
        // File and recorded heads are cleared so that each case begins with a plain first request
        // and its resume is requests[1].
        partial.deleteFile();
        requests.clear();
        std::atomic<int> run { 0 };
        const ScriptedServer server ([&] (const std::string& head) {
            record (head);
            if (run == 0)
                return wholeAnswer (bytes, c.validators, bytes.size() / 2);
            // From "bytes=100000-" the text after the equals sign is "100000-", and reading the
            // number stops at the dash.
            const auto from = juce::String (headerOf (head, "Range")).fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
            return partAnswer (bytes, static_cast<size_t> (from), c.validators);
        });

        const auto size = static_cast<juce::int64> (bytes.size());
        EXPECT_EQ (fetch (server.url(), size).outcome, Downloader::Outcome::connectionLost);
        run = 1;
        const auto result = fetch (server.url(), size);

        ASSERT_EQ (requests.size(), 2u);
        EXPECT_EQ (headerOf (requests[1], "If-Range"), c.expectedIfRange);
        EXPECT_EQ (result.outcome, Downloader::Outcome::done);
        EXPECT_TRUE (result.resumed);
        EXPECT_EQ (result.sha256, digestOf (bytes));
    }
}

TEST_F (DownloadValidatorTest, AnInstallCutBeforeARepublishInstallsTheNewPackageWithOneWholeDownload)
{
    // Random letters compress poorly, so half of the zip is still a sizeable partial download. The
    // fixed seed gives the same packages on every run, and capitals against small letters tell the
    // two texts apart.
    juce::Random random (11);
    juce::String first, second;
    for (int i = 0; i < 300000; ++i)
        first << juce::String::charToString (static_cast<juce::juce_wchar> ('A' + random.nextInt (26)));
    for (int i = 0; i < 300000; ++i)
        second << juce::String::charToString (static_cast<juce::juce_wchar> ('a' + random.nextInt (26)));
    const auto before = packageHolding ("before.zip", first);
    const auto after = packageHolding ("after.zip", second);
    std::atomic<bool> republished { false };
    std::atomic<size_t> wholeAnswersAfter { 0 };

    // Before the republish every answer stops half-way; after it, If-Range is honoured.
    const ScriptedServer server ([&] (const std::string& head) {
        record (head);
        if (! republished)
            return wholeAnswer (before, "ETag: \"before\"\r\n", before.size() / 2);
        const auto range = headerOf (head, "Range");
        const auto ifRange = headerOf (head, "If-Range");
        // Served as a part only when the client names the new file or no file at all. A client
        // that names "before" falls through to the whole answer, which is counted.
        if (! range.empty() && (ifRange.empty() || ifRange == "\"after\""))
            return partAnswer (after, static_cast<size_t> (juce::String (range).fromFirstOccurrenceOf ("=", false, false).getLargeIntValue()), "ETag: \"after\"\r\n");
        ++wholeAnswersAfter;
        return wholeAnswer (after, "ETag: \"after\"\r\n");
    });

    EXPECT_NE (installQuilon (server.url(), before), "");
    ASSERT_GT (installer.partialDownloadFor ("quilon", "1.0").getSize(), 0);

    republished = true;
    // The size and digest expected are now the new package's, while the partial file still holds
    // the old one's first half.
    EXPECT_EQ (installQuilon (server.url(), after), "");
    EXPECT_EQ (installedText(), second);
    EXPECT_EQ (wholeAnswersAfter.load(), 1u);
    // One request for each install. Had the old half been continued and found wrong only by its
    // checksum, a third request would have been needed.
    EXPECT_EQ (requests.size(), 2u);
    EXPECT_FALSE (installer.partialDownloadFor ("quilon", "1.0").exists());
    // The note of the validator goes with the partial file; left behind, it would describe bytes
    // that are no longer there.
    EXPECT_FALSE (DiskLayout::validatorFor (installer.partialDownloadFor ("quilon", "1.0")).exists());
}

TEST_F (DownloadValidatorTest, ARefusedRangeInstallsKeptBytesThatMatchAndStartsAgainWhenTheyDoNot)
{
    const auto package = packageHolding ("package.zip", "the plug-in's code");
    struct Case
    {
        const char* name;
        std::string kept; // in the partial file before the install
        size_t requests; // the install makes
    };
    // The whole package asks for a range at its very end, is refused, and passes the checksum: one
    // request. The longer file also needs one, so it is dropped without asking for a range, which
    // this server would have refused first. As many wrong bytes, or ten right ones, cost a refused
    // range and then a whole download: two.
    const Case cases[] = {
        { "the whole package", package, 1 },
        { "the start of another, longer than this one", std::string (package.size() + 10, 'x'), 1 },
        { "bytes of another package, as many", std::string (package.size(), 'x'), 2 },
        { "a start the server refuses to continue", package.substr (0, 10), 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        requests.clear();

        // Any range is past the end of what this server has: it refuses it, and sends all otherwise.
        const ScriptedServer server ([&] (const std::string& head) {
            record (head);
            if (! headerOf (head, "Range").empty())
                return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string (package.size()) + "\r\nContent-Length: 0\r\n\r\n";
            return wholeAnswer (package, "");
        });

        const auto partialFile = installer.partialDownloadFor ("quilon", "1.0");
        partialFile.getParentDirectory().createDirectory();
        // Written by hand, so these bytes come with no answer's validator and only size and
        // checksum can judge them.
        partialFile.replaceWithData (c.kept.data(), c.kept.size());

        EXPECT_EQ (installQuilon (server.url(), package), "");
        EXPECT_EQ (installedText(), "the plug-in's code");
        EXPECT_EQ (requests.size(), c.requests);
        EXPECT_FALSE (partialFile.exists());
    }
}
