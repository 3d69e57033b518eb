#include "installer/RangedEntries.h"
#include "installer/RangePlan.h"
#include "installer/Sha256.h"
#include "installer/ZipDirectory.h"
#include "support/PackageServer.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

namespace rangedentries
{
using Outcome = RangedEntries::Outcome;
using Answer = PackageServer::Answer;

juce::String sha256Of (const std::string& bytes)
{
    vlm::Sha256 digest;
    digest.update (bytes.data(), bytes.size());
    return digest.finish();
}

/** Letters at random: deflate keeps about three quarters of them. */
std::string randomText (int seed, size_t size)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";
    juce::Random random (seed);
    std::string text (size, ' ');
    for (auto& c : text)
        c = letters[random.nextInt (64)];
    return text;
}

/** Bytes at random: stored, a file of these takes its own size in the package. */
juce::MemoryBlock randomBytes (int seed, size_t size)
{
    juce::MemoryBlock block (size);
    juce::Random (seed).fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

int modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int> (info.st_mode & 07777) : -1;
}

juce::String linkTargetOf (const juce::File& f)
{
    char buffer[4096];
    const auto length = ::readlink (f.getFullPathName().toRawUTF8(), buffer, sizeof (buffer));
    return length > 0 ? juce::String::fromUTF8 (buffer, static_cast<int> (length)) : juce::String();
}

std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

/** What a test fetches from: a real archive's bytes and the manifest of what it holds. */
struct Package
{
    std::string bytes;
    PackageManifest manifest;
};

/** A plug-in bundle, deflated by libarchive: three files and a folder entry before, a link
    and a file after, all small enough for a single range. */
Package deflatedBundle (const juce::File& work)
{
    struct File
    {
        const char* path;
        int seed;
        size_t size;
        int mode;
    };
    const File files[] = { { "Pack.vst3/Contents/x86_64-linux/Pack.so", 1, 300000, 0755 },
                           { "Pack.vst3/Contents/Resources/a.txt", 2, 200000, 0644 },
                           { "Pack.vst3/Contents/Resources/b.txt", 3, 150000, 0600 } };

    Package package;
    ZipBuilder zip;
    zip.folder ("Pack.vst3/");
    for (const auto& f : files)
    {
        const auto text = randomText (f.seed, f.size);
        zip.file (f.path, text, f.mode);
        package.manifest.entries.push_back ({ f.path, static_cast<juce::int64> (text.size()), sha256Of (text), f.mode, {} });
    }
    zip.link ("Pack.vst3/Contents/Current", "Resources");
    package.manifest.entries.push_back ({ "Pack.vst3/Contents/Current", 0, {}, 0777, "Resources" });
    const auto last = randomText (4, 100000);
    zip.file ("Pack.vst3/Contents/Resources/c.txt", last, 0640);
    package.manifest.entries.push_back ({ "Pack.vst3/Contents/Resources/c.txt", static_cast<juce::int64> (last.size()), sha256Of (last), 0640, {} });

    package.bytes = bytesOf (zip.writeTo (work.getChildFile ("bundle.zip")));
    return package;
}

/** A library of stored files of these sizes, in this order, made by Info-ZIP's zip. */
Package storedLibrary (const juce::File& work, const std::vector<std::pair<juce::String, size_t>>& files)
{
    const auto source = work.getChildFile ("library");
    source.createDirectory();
    Package package;
    juce::StringArray command { "zip", "-q", "-0", "-X", "-D", "package.zip" };
    int seed = 100;
    for (const auto& [path, size] : files)
    {
        const auto bytes = randomBytes (++seed, size);
        const auto file = source.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        package.manifest.entries.push_back ({ path, static_cast<juce::int64> (size), sha256Of (std::string (static_cast<const char*> (bytes.getData()), size)), 0644, {} });
        command.add (path);
    }

    juce::ChildProcess zip;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    source.setAsCurrentWorkingDirectory();
    const bool started = zip.start (command);
    previous.setAsCurrentWorkingDirectory();
    if (! started || ! zip.waitForProcessToFinish (60000) || zip.getExitCode() != 0)
        return {};
    package.bytes = bytesOf (source.getChildFile ("package.zip"));
    return package;
}

/** Where each entry's local header lies, and the directory, as the archive itself says. */
struct Layout
{
    std::map<juce::String, juce::int64> headers;
    juce::int64 directory = 0;

    /** The span of an entry: its header to the next one's (or the directory). */
    juce::int64 endOf (const juce::String& name) const
    {
        auto end = directory;
        for (const auto& [other, at] : headers)
            if (at > headers.at (name) && at < end)
                end = at;
        return end;
    }
};

Layout layoutOf (const juce::File& work, const std::string& bytes)
{
    const auto file = work.getChildFile ("layout.zip");
    file.replaceWithData (bytes.data(), bytes.size());
    vlm::ZipDirectory directory;
    Layout layout;
    if (! directory.read (file))
        return layout;
    for (const auto& [name, entry] : directory.entries())
        layout.headers[name] = entry.localHeaderOffset;
    vlm::ZipDirectory::Location where;
    juce::FileInputStream in (file);
    vlm::ZipDirectory::locate ([&in] (juce::int64 at, void* into, size_t size) { return in.setPosition (at) && in.read (into, static_cast<int> (size)) == static_cast<int> (size); },
                               static_cast<juce::int64> (bytes.size()),
                               where);
    layout.directory = where.offset;
    return layout;
}

std::string rangeHeader (juce::int64 first, juce::int64 endExclusive)
{
    return "bytes=" + std::to_string (first) + "-" + std::to_string (endExclusive - 1);
}

std::string tailRange (const std::string& bytes)
{
    const auto size = static_cast<juce::int64> (bytes.size());
    return rangeHeader (size - juce::jmin (size, vlm::ZipDirectory::tailBytes), size);
}

/** Fetches from a scripted package host on loopback: the real transfers of the product
    against answers a test can bend. */
class RangedEntriesTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    const juce::File into = tmp / "into";
    Package package;
    std::unique_ptr<PackageServer> server;
    std::atomic<bool> cancel { false };
    juce::int64 lastReceived = -1, lastPlanned = -1;
    int progressCalls = 0;

    static constexpr const char* etag = "\"package-1\"";

    void SetUp() override { ASSERT_TRUE (into.createDirectory()); }

    void serve (Package p)
    {
        package = std::move (p);
        ASSERT_FALSE (package.bytes.empty());
        server = std::make_unique<PackageServer> (package.bytes);
        server->serveETag (etag);
    }

    RangedEntries::Result fetch (const juce::StringArray& wanted, double maxShare = 1.0, const PackageManifest* manifest = nullptr)
    {
        RangedEntries::Request request;
        request.url = server->base() + "/packages/bundle.zip?sig=a%2Fb";
        request.packageSize = static_cast<juce::int64> (package.bytes.size());
        request.manifest = manifest != nullptr ? manifest : &package.manifest;
        request.wanted = wanted;
        request.into = into;
        request.maxShare = maxShare;
        return RangedEntries::fetch (
            request,
            [this] (juce::int64 received, juce::int64 planned) {
            lastReceived = received;
            lastPlanned = planned;
            ++progressCalls;
            },
            cancel);
    }

    juce::StringArray namesIn (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

TEST_F (RangedEntriesTest, WritesOnlyTheWantedEntriesByteForByteWithTheirModesAndLinks)
{
    serve (deflatedBundle (tmp.root));
    const auto result = fetch ({ "Pack.vst3/Contents/x86_64-linux/Pack.so", "Pack.vst3/Contents/Resources/b.txt", "Pack.vst3/Contents/Current", "Pack.vst3/Contents/Resources/c.txt" });
    ASSERT_EQ (result.outcome, Outcome::fetched);

    const auto contents = into.getChildFile ("Pack.vst3/Contents");
    EXPECT_EQ (bytesOf (contents.getChildFile ("x86_64-linux/Pack.so")), randomText (1, 300000));
    EXPECT_EQ (bytesOf (contents.getChildFile ("Resources/b.txt")), randomText (3, 150000));
    EXPECT_EQ (bytesOf (contents.getChildFile ("Resources/c.txt")), randomText (4, 100000));
    EXPECT_EQ (modeOf (contents.getChildFile ("x86_64-linux/Pack.so")), 0755);
    EXPECT_EQ (modeOf (contents.getChildFile ("Resources/b.txt")), 0600);
    EXPECT_EQ (modeOf (contents.getChildFile ("Resources/c.txt")), 0640);
    EXPECT_TRUE (contents.getChildFile ("Current").isSymbolicLink());
    EXPECT_EQ (linkTargetOf (contents.getChildFile ("Current")), "Resources");

    // Nothing else: the unwanted entry is not written, and no fetched range is left behind.
    EXPECT_FALSE (contents.getChildFile ("Resources/a.txt").exists());
    EXPECT_EQ (namesIn (into), juce::StringArray ("Pack.vst3"));
    EXPECT_EQ (namesIn (contents.getChildFile ("Resources")), juce::StringArray ({ "b.txt", "c.txt" }));

    // The tail without a validator, then one range holding all four, naming the ETag.
    const auto requests = server->requests();
    const auto layout = layoutOf (tmp.root, package.bytes);
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].range, tailRange (package.bytes));
    EXPECT_EQ (requests[0].ifRange, "");
    EXPECT_EQ (requests[1].range, rangeHeader (layout.headers.at ("Pack.vst3/Contents/x86_64-linux/Pack.so"), layout.directory));
    EXPECT_EQ (requests[1].ifRange, etag);
    EXPECT_EQ (requests[1].target, "/packages/bundle.zip?sig=a%2Fb");

    // Progress ends with every planned byte received.
    const auto planned = (package.bytes.size() - static_cast<size_t> (layout.headers.at ("Pack.vst3/Contents/x86_64-linux/Pack.so")))
                         + static_cast<size_t> (juce::jmin<juce::int64> (static_cast<juce::int64> (package.bytes.size()), vlm::ZipDirectory::tailBytes))
                         - (package.bytes.size() - static_cast<size_t> (layout.directory));
    EXPECT_EQ (result.bytesReceived, static_cast<juce::int64> (planned));
    EXPECT_EQ (lastPlanned, result.bytesReceived);
    EXPECT_EQ (lastReceived, result.bytesReceived);
}

TEST_F (RangedEntriesTest, EachAnswerThatIsNotTheRangeAskedForStopsTheFetch)
{
    struct Case
    {
        const char* what;
        size_t index; // 0 the tail, 1 the entries' range
        std::function<void (Answer&)> bend;
        Outcome expected;
    };
    const auto whole = [] (Answer& a) {
        a.status = "200 OK";
        a.contentRange.clear();
        a.length = std::string::npos;
        a.from = 0;
    };
    const auto refused = [] (const char* status) {
        return [status] (Answer& a) {
            a.status = status;
            a.contentRange.clear();
            a.length = 0;
        };
    };
    const Case cases[] = {
        { "200 to the tail", 0, whole, Outcome::ignoresRanges },
        { "no ETag", 0, [] (Answer& a) { a.etag.clear(); }, Outcome::ignoresRanges },
        { "a weak ETag", 0, [] (Answer& a) { a.etag = "W/\"package-1\""; }, Outcome::ignoresRanges },
        { "no Content-Range", 0, [] (Answer& a) { a.contentRange.clear(); }, Outcome::ignoresRanges },
        { "another total size", 0, [] (Answer& a) { a.contentRange = a.contentRange.substr (0, a.contentRange.find ('/')) + "/99999999"; }, Outcome::packageChanged },
        { "200 to an entry range", 1, whole, Outcome::ignoresRanges },
        { "200 with another ETag", 1, [whole] (Answer& a) { whole (a); a.etag = "\"package-2\""; }, Outcome::packageChanged },
        { "206 with another ETag", 1, [] (Answer& a) { a.etag = "\"package-2\""; }, Outcome::packageChanged },
        { "412", 1, refused ("412 Precondition Failed"), Outcome::packageChanged },
        { "416", 1, refused ("416 Range Not Satisfiable"), Outcome::packageChanged },
        { "a truncated body", 1, [] (Answer& a) { a.contentLength = static_cast<long long> (a.length); a.length -= 100; }, Outcome::badAnswer },
        { "a shorter length announced", 1, [] (Answer& a) { a.length -= 100; }, Outcome::badAnswer },
        { "an oversized body", 1, [] (Answer& a) { a.length += 1000; }, Outcome::badAnswer },
        { "an oversized body of no announced length", 1, [] (Answer& a) { a.length += 1000; a.contentLength = -2; }, Outcome::badAnswer },
        { "another range named", 1, [] (Answer& a) {
             const auto dash = a.contentRange.find ('-');
             const auto first = std::stoll (a.contentRange.substr (6, dash - 6));
             a.contentRange = "bytes " + std::to_string (first + 1) + a.contentRange.substr (dash);
         },
          Outcome::badAnswer },
        { "503 with Retry-After", 1, [refused] (Answer& a) { refused ("503 Service Unavailable") (a); a.extraHeaders = "Retry-After: 7\r\n"; }, Outcome::busy },
    };

    const auto bundle = deflatedBundle (tmp.root);
    const auto layout = layoutOf (tmp.root, bundle.bytes);
    const auto asked = juce::jmin<juce::int64> (static_cast<juce::int64> (bundle.bytes.size()), vlm::ZipDirectory::tailBytes) + layout.directory
                       - layout.headers.at ("Pack.vst3/Contents/x86_64-linux/Pack.so");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        into.deleteRecursively();
        ASSERT_TRUE (into.createDirectory());
        serve (bundle);
        server->alterAnswers ([&c] (size_t index, Answer& a) {
            if (index == c.index)
                c.bend (a);
        });

        const auto result = fetch ({ "Pack.vst3/Contents/x86_64-linux/Pack.so", "Pack.vst3/Contents/Resources/c.txt" });
        EXPECT_EQ (result.outcome, c.expected);
        EXPECT_EQ (result.retryAfterMs, c.expected == Outcome::busy ? 7000 : -1);

        // Nothing after the answer that failed, and none of its bytes taken as an entry.
        EXPECT_EQ (server->requests().size(), c.index + 1);
        EXPECT_FALSE (into.getChildFile ("Pack.vst3/Contents/x86_64-linux/Pack.so").exists());
        EXPECT_FALSE (into.getChildFile ("Pack.vst3/Contents/Resources/c.txt").exists());
        // Never more than asked for: none of a refused answer's body, no byte past a range.
        if (c.index == 0)
            EXPECT_EQ (result.bytesReceived, 0);
        else
            EXPECT_LE (result.bytesReceived, asked);
        server.reset();
    }
}

TEST_F (RangedEntriesTest, AWholeAnswerToARangeIsNotReadOn)
{
    // Large enough that the whole of it cannot sit in the sockets' buffers.
    serve (storedLibrary (tmp.root, { { "Lib/a.bin", 4096 }, { "Lib/large.bin", size_t (64) << 20 } }));
    server->alterAnswers ([] (size_t index, Answer& a) {
        if (index == 1)
        {
            a.status = "200 OK";
            a.contentRange.clear();
            a.from = 0;
            a.length = std::string::npos;
        }
    });

    const auto result = fetch ({ "Lib/a.bin" });
    EXPECT_EQ (result.outcome, Outcome::ignoresRanges);
    ASSERT_TRUE (waitFor ([this] { return server->requests().size() == 2 && server->requests()[1].answered; }));
    EXPECT_LT (server->requests()[1].sent, package.bytes.size() / 2);
}

TEST_F (RangedEntriesTest, ADirectoryThatDisagreesWithTheManifestStopsBeforeAnyEntry)
{
    struct Case
    {
        const char* what;
        std::function<void (PackageManifest&)> bend;
    };
    const Case cases[] = {
        { "a size", [] (PackageManifest& m) { m.entries[1].size += 1; } },
        { "a file the package lacks", [] (PackageManifest& m) { m.entries.push_back ({ "Pack.vst3/Contents/Resources/d.txt", 1, juce::String::repeatedString ("0", 64), 0644, {} }); } },
        { "a file the manifest lacks", [] (PackageManifest& m) { m.entries.erase (m.entries.begin() + 2); } },
        { "a link listed as a file", [] (PackageManifest& m) { m.entries[3] = { "Pack.vst3/Contents/Current", 9, juce::String::repeatedString ("0", 64), 0644, {} }; } },
        { "a link's target of another length", [] (PackageManifest& m) { m.entries[3].link = "Resources/.."; } },
    };

    serve (deflatedBundle (tmp.root));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto manifest = package.manifest;
        c.bend (manifest);
        const auto before = server->requests().size();
        EXPECT_EQ (fetch ({ "Pack.vst3/Contents/Resources/c.txt" }, 1.0, &manifest).outcome, Outcome::directoryDisagrees);
        EXPECT_EQ (server->requests().size(), before + 1); // the tail alone
        EXPECT_EQ (namesIn (into), juce::StringArray());
    }
}

TEST_F (RangedEntriesTest, BytesThatAreNoArchiveHaveNoDirectory)
{
    Package notAZip;
    notAZip.bytes = randomText (9, 200000);
    notAZip.manifest.entries.push_back ({ "Lib/a.bin", 10, juce::String::repeatedString ("0", 64), 0644, {} });
    serve (notAZip);
    EXPECT_EQ (fetch ({ "Lib/a.bin" }).outcome, Outcome::directoryDisagrees);
    EXPECT_EQ (server->requests().size(), 1u);
}

TEST_F (RangedEntriesTest, AnEntryOtherThanItsManifestEntryFails)
{
    struct Case
    {
        const char* what;
        juce::String wanted;
        std::function<void (PackageManifest&)> bend;
    };
    const Case cases[] = {
        { "a SHA-256", "Pack.vst3/Contents/Resources/c.txt", [] (PackageManifest& m) { m.entries[4].sha256 = sha256Of ("something else"); } },
        { "a link's target", "Pack.vst3/Contents/Current", [] (PackageManifest& m) { m.entries[3].link = "Resourcez"; } },
    };

    serve (deflatedBundle (tmp.root));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto manifest = package.manifest;
        c.bend (manifest);
        EXPECT_EQ (fetch ({ c.wanted }, 1.0, &manifest).outcome, Outcome::entryFailed);
        EXPECT_FALSE (into.getChildFile ("Pack.vst3/Contents/Current").isSymbolicLink());
        into.deleteRecursively();
        ASSERT_TRUE (into.createDirectory());
    }
}

TEST_F (RangedEntriesTest, DamagedBytesOfAnEntryFailIt)
{
    struct Case
    {
        const char* what;
        bool stored; // Info-ZIP's stored library, whose headers give the sizes and CRC; else libarchive's deflated bundle
        juce::int64 offset; // from the entry's local header
        int mask;
    };
    const Case cases[] = {
        { "its signature", false, 0, 0x01 },
        { "encrypted", false, 6, 0x01 },
        { "another method", false, 8, 0x04 },
        { "another name", false, 30, 0x20 },
        { "its deflated data", false, 2000, 0x10 },
        { "another CRC in its header", true, 14, 0x01 },
        { "another size in its header", true, 22, 0x01 },
        { "its stored data", true, 2000, 0x10 },
    };

    const auto bundle = deflatedBundle (tmp.root);
    const auto library = storedLibrary (tmp.root, { { "Lib/a.bin", 5000 }, { "Lib/b.bin", 5000 }, { "Lib/c.bin", 5000 } });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto& whole = c.stored ? library : bundle;
        const juce::String wanted = c.stored ? "Lib/b.bin" : "Pack.vst3/Contents/Resources/b.txt";
        const auto layout = layoutOf (tmp.root, whole.bytes);
        auto damaged = whole;
        auto& byte = damaged.bytes[static_cast<size_t> (layout.headers.at (wanted) + c.offset)];
        byte = static_cast<char> (byte ^ c.mask);
        serve (damaged);

        EXPECT_EQ (fetch ({ wanted }).outcome, Outcome::entryFailed);
        EXPECT_EQ (server->requests().size(), 2u);
        into.deleteRecursively();
        ASSERT_TRUE (into.createDirectory());

        // Whole, the same entry comes.
        serve (whole);
        EXPECT_EQ (fetch ({ wanted }).outcome, Outcome::fetched);
        into.deleteRecursively();
        ASSERT_TRUE (into.createDirectory());
    }
}

TEST_F (RangedEntriesTest, RangesAboveTheShareAllowedFetchNothingBeyondTheDirectory)
{
    serve (deflatedBundle (tmp.root));
    const auto result = fetch ({ "Pack.vst3/Contents/x86_64-linux/Pack.so" }, 0.2);
    EXPECT_EQ (result.outcome, Outcome::tooMuch);
    ASSERT_EQ (server->requests().size(), 1u);
    EXPECT_EQ (server->requests()[0].range, tailRange (package.bytes));
    EXPECT_EQ (namesIn (into), juce::StringArray());

    // The same entry within a larger share is fetched.
    EXPECT_EQ (fetch ({ "Pack.vst3/Contents/x86_64-linux/Pack.so" }, 0.5).outcome, Outcome::fetched);
}

TEST_F (RangedEntriesTest, SpansLessThanAMebibyteApartComeInOneRangeAndFartherOnesInTheirOwn)
{
    // a and c lie 600 KiB apart, c and d more than a mebibyte: d, larger than what is held
    // in memory, comes through a file of its own.
    serve (storedLibrary (tmp.root, { { "Lib/a.bin", 10000 }, { "Lib/b.bin", 600 << 10 }, { "Lib/c.bin", 10000 }, { "Lib/big.bin", (1 << 20) + 10 }, { "Lib/d.bin", 1500000 }, { "Lib/e.bin", 100 } }));
    ASSERT_EQ (fetch ({ "Lib/d.bin", "Lib/a.bin", "Lib/c.bin" }).outcome, Outcome::fetched);

    const auto layout = layoutOf (tmp.root, package.bytes);
    const auto requests = server->requests();
    ASSERT_EQ (requests.size(), 3u);
    std::set<std::string> ranges { requests[1].range, requests[2].range };
    EXPECT_EQ (ranges,
               (std::set<std::string> { rangeHeader (layout.headers.at ("Lib/a.bin"), layout.endOf ("Lib/c.bin")),
                                        rangeHeader (layout.headers.at ("Lib/d.bin"), layout.endOf ("Lib/d.bin")) }));

    EXPECT_EQ (namesIn (into.getChildFile ("Lib")), juce::StringArray ({ "a.bin", "c.bin", "d.bin" }));
    const auto d = randomBytes (105, 1500000);
    EXPECT_EQ (bytesOf (into.getChildFile ("Lib/d.bin")), std::string (static_cast<const char*> (d.getData()), d.getSize()));
    EXPECT_EQ (namesIn (into), juce::StringArray ("Lib"));
}

TEST_F (RangedEntriesTest, AtMostFourRangesAreInFlight)
{
    std::vector<std::pair<juce::String, size_t>> files;
    juce::StringArray wanted;
    for (int i = 0; i < 8; ++i)
    {
        files.push_back ({ "Lib/wanted-" + juce::String (i), 48 << 10 });
        files.push_back ({ "Lib/between-" + juce::String (i), (1 << 20) + 1 });
        wanted.add ("Lib/wanted-" + juce::String (i));
    }
    serve (storedLibrary (tmp.root, files));
    server->limitRate (200 << 10); // each range takes a quarter of a second: they overlap

    ASSERT_EQ (fetch (wanted).outcome, Outcome::fetched);
    EXPECT_EQ (server->requests().size(), 9u);
    EXPECT_EQ (server->mostAtOnce(), 4);
    EXPECT_EQ (namesIn (into.getChildFile ("Lib")).size(), 8);
}

TEST_F (RangedEntriesTest, ACancelStopsEveryRangeInFlightAtOnce)
{
    std::vector<std::pair<juce::String, size_t>> files;
    juce::StringArray wanted;
    for (int i = 0; i < 6; ++i)
    {
        files.push_back ({ "Lib/wanted-" + juce::String (i), 20000 });
        files.push_back ({ "Lib/between-" + juce::String (i), (1 << 20) + 1 });
        wanted.add ("Lib/wanted-" + juce::String (i));
    }
    serve (storedLibrary (tmp.root, files));
    server->alterAnswers ([] (size_t index, Answer& a) { a.stall = index > 0; });

    RangedEntries::Result result;
    std::atomic<bool> done { false };
    std::thread fetching ([&] {
        result = fetch (wanted);
        done = true;
    });
    const bool inFlight = waitFor ([this] { return server->requests().size() == 5; });
    const auto raised = juce::Time::getMillisecondCounterHiRes();
    cancel = true;
    const bool stopped = waitFor ([&] { return done.load(); });
    const auto took = juce::Time::getMillisecondCounterHiRes() - raised;
    fetching.join();

    ASSERT_TRUE (inFlight);
    ASSERT_TRUE (stopped);
    EXPECT_EQ (result.outcome, Outcome::cancelled);
    EXPECT_LT (took, 1000.0); // within a tenth of a second, with room for a loaded machine
    EXPECT_EQ (server->requests().size(), 5u);
    EXPECT_EQ (namesIn (into), juce::StringArray());
}

TEST_F (RangedEntriesTest, ADirectoryLargerThanTheTailIsFetchedWithASecondRange)
{
    Package many;
    ZipBuilder zip;
    for (int i = 0; i < 900; ++i)
    {
        const auto path = "Big.vst3/Contents/Resources/a-rather-long-resource-name-" + juce::String (i).paddedLeft ('0', 5) + ".txt";
        const auto text = "resource " + std::to_string (i);
        zip.file (path, text, 0644);
        many.manifest.entries.push_back ({ path, static_cast<juce::int64> (text.size()), sha256Of (text), 0644, {} });
    }
    many.bytes = bytesOf (zip.writeTo (tmp / "many.zip"));
    serve (many);

    const auto wanted = many.manifest.entries[450].path;
    ASSERT_EQ (fetch ({ wanted }).outcome, Outcome::fetched);
    EXPECT_EQ (bytesOf (into.getChildFile (wanted)), "resource 450");

    const auto layout = layoutOf (tmp.root, package.bytes);
    const auto tailFirst = static_cast<juce::int64> (package.bytes.size()) - vlm::ZipDirectory::tailBytes;
    ASSERT_LT (layout.directory, tailFirst);
    const auto requests = server->requests();
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[1].range, rangeHeader (layout.directory, tailFirst));
    EXPECT_EQ (requests[1].ifRange, etag);
    EXPECT_EQ (requests[2].range, rangeHeader (layout.headers.at (wanted), layout.endOf (wanted)));
}

TEST_F (RangedEntriesTest, MergingJoinsSpansLessThanAMebibyteApart)
{
    constexpr auto gap = RangePlan::mergeGap;
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::int64, juce::int64>> spans;
        std::vector<std::pair<juce::int64, juce::int64>> merged;
    };
    const Case cases[] = {
        { "adjacent", { { 0, 100 }, { 100, 200 } }, { { 0, 200 } } },
        { "a gap one byte short", { { 0, 100 }, { 100 + gap - 1, 200 + gap } }, { { 0, 200 + gap } } },
        { "a gap of a mebibyte", { { 0, 100 }, { 100 + gap, 200 + gap } }, { { 0, 100 }, { 100 + gap, 200 + gap } } },
        { "out of order", { { 5 * gap, 5 * gap + 10 }, { 0, 10 }, { 20, 30 } }, { { 0, 30 }, { 5 * gap, 5 * gap + 10 } } },
        { "a chain", { { 0, 10 }, { gap, gap + 10 }, { 2 * gap, 2 * gap + 10 } }, { { 0, 2 * gap + 10 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<RangePlan::Fetch> spans;
        for (const auto& [first, end] : c.spans)
            spans.push_back ({ first, end, { { juce::String (first), first, end } } });

        const auto merged = RangePlan::merge (spans);
        std::vector<std::pair<juce::int64, juce::int64>> got;
        size_t entries = 0;
        for (const auto& f : merged)
        {
            got.emplace_back (f.first, f.end);
            entries += f.entries.size();
        }
        EXPECT_EQ (got, c.merged);
        EXPECT_EQ (entries, c.spans.size());
    }
}
} // namespace rangedentries
