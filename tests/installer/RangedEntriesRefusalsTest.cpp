/*
 * Bends one thing at a time, a server's answer, the manifest or a byte of the package, and checks
 * that a ranged fetch ends with the matching outcome, asks for nothing further and writes no wrong
 * entry. The order of requests carries these tests: request 0 is the package's tail, where the
 * directory is looked for, and request 1 the range of the wanted entries. The fixture holds the
 * shared state: serve sets the server and the package, fetch writes below the folder into.
 */
#include "installer/RangedEntriesFixture.h"

namespace rangedentries
{
/** Every answer, directory or entry that is not what was asked for stops the fetch, with
    the outcome that says why. */
class RangedEntriesRefusalsTest : public RangedEntriesFixture
{
};

TEST_F (RangedEntriesRefusalsTest, EachAnswerThatIsNotTheRangeAskedForStopsTheFetch)
{
    struct Case
    {
        const char* what;
        size_t index; // 0 the tail, 1 the entries' range
        std::function<void (Answer&)> bend;
        Outcome expected;
    };
    // Answers as a server without range support: from byte 0, with npos meaning up to the end. The
    // ETag stays as it was, which separates ignoresRanges from packageChanged below.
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
    // The tail's answer needs a strong ETag, because later ranges name it in If-Range, which HTTP
    // does not allow with a weak one. On the entries' range the ETag decides what a 200 means: the
    // old one gives ignoresRanges, another packageChanged. The truncated body announces its full
    // length but sends 100 bytes fewer, while a contentLength of -2 announces none.
    const Case cases[] = {
        { "200 to the tail", 0, whole, Outcome::ignoresRanges },
        { "no ETag", 0, [] (Answer& a) { a.etag.clear(); }, Outcome::ignoresRanges },
        { "a weak ETag", 0, [] (Answer& a) { a.etag = "W/\"package-1\""; }, Outcome::ignoresRanges },
        { "no Content-Range", 0, [] (Answer& a) { a.contentRange.clear(); }, Outcome::ignoresRanges },
        { "another total size", 0, [] (Answer& a) { a.contentRange = a.contentRange.substr (0, a.contentRange.find ('/')) + "/99999999"; }, Outcome::packageChanged },
        { "503 to the tail", 0, [refused] (Answer& a) { refused ("503 Service Unavailable") (a); a.extraHeaders = "Retry-After: 7\r\n"; }, Outcome::busy },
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
             // Moves the named range by one byte and leaves the body alone. The 6 skips "bytes ":
             // in "bytes 1000-1999/5000" the dash is at 10, first is 1000, and the header becomes
             // "bytes 1001-1999/5000".
             const auto dash = a.contentRange.find ('-');
             const auto first = std::stoll (a.contentRange.substr (6, dash - 6));
             a.contentRange = "bytes " + std::to_string (first + 1) + a.contentRange.substr (dash);
         },
          Outcome::badAnswer },
        { "503 with Retry-After", 1, [refused] (Answer& a) { refused ("503 Service Unavailable") (a); a.extraHeaders = "Retry-After: 7\r\n"; }, Outcome::busy },
    };

    const auto bundle = deflatedBundle (tmp.root);
    const auto layout = layoutOf (tmp.root, bundle.bytes);
    // The most a fetch may receive: the tail, cut to the package's size if that is smaller, plus
    // one range from Pack.so's local header to the start of the directory.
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
        // Retry-After counts seconds, so 7 becomes 7000 ms; -1 means that no wait was named.
        EXPECT_EQ (result.retryAfterMs, c.expected == Outcome::busy ? 7000 : -1);

        // Nothing after the answer that failed, and none of its bytes taken as an entry.
        EXPECT_EQ (server->requests().size(), c.index + 1);
        // Pack.so lies at the start of the range, so a body 100 bytes short still holds all of it.
        // It must not be written even then.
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

TEST_F (RangedEntriesRefusalsTest, AWholeAnswerToARangeIsNotReadOn)
{
    // Large enough that the whole of it cannot sit in the sockets' buffers.
    serve (storedLibrary (tmp.root, { { "Lib/a.bin", 4096 }, { "Lib/large.bin", size_t (64) << 20 } }));
    // Request 1 asks for the few kilobytes of Lib/a.bin and is answered with the whole package of
    // over 64 MiB.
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
    // The fetch may return while the server is still sending, so sent is read once the server has
    // marked the answer as finished.
    ASSERT_TRUE (waitFor ([this] { return server->requests().size() == 2 && server->requests()[1].answered; }));
    EXPECT_LT (server->requests()[1].sent, package.bytes.size() / 2);
}

// The wanted c.txt is entry 4 and stays right in each case, since the bends touch entries 1 to 3
// or add one. The fetch must therefore compare the whole directory with the manifest, not just the
// wanted part.
TEST_F (RangedEntriesRefusalsTest, ADirectoryThatDisagreesWithTheManifestStopsBeforeAnyEntry)
{
    struct Case
    {
        const char* what;
        std::function<void (PackageManifest&)> bend;
    };
    // The link's real target, Resources, has 9 bytes. Listed as a file of size 9, it differs in
    // type alone; Resources/.. has 12 bytes, a difference the directory shows without the entry
    // being read.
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
        // One server answers all the cases and its list of requests keeps growing, so requests are
        // counted from here.
        const auto before = server->requests().size();
        EXPECT_EQ (fetch ({ "Pack.vst3/Contents/Resources/c.txt" }, 1.0, &manifest).outcome, Outcome::directoryDisagrees);
        EXPECT_EQ (server->requests().size(), before + 1); // the tail alone
        EXPECT_EQ (namesIn (into), "");
    }
}

TEST_F (RangedEntriesRefusalsTest, BytesThatAreNoArchiveHaveNoDirectory)
{
    Package notAZip;
    // Text without a ZIP end record: no directory can be found in the tail, which gives the same
    // outcome as one that differs from the manifest.
    notAZip.bytes = randomText (9, 200000);
    notAZip.manifest.entries.push_back ({ "Lib/a.bin", 10, juce::String::repeatedString ("0", 64), 0644, {} });
    serve (notAZip);
    EXPECT_EQ (fetch ({ "Lib/a.bin" }).outcome, Outcome::directoryDisagrees);
    EXPECT_EQ (server->requests().size(), 1u);
}

TEST_F (RangedEntriesRefusalsTest, AnEntryOtherThanItsManifestEntryFails)
{
    struct Case
    {
        const char* what;
        juce::String wanted;
        std::function<void (PackageManifest&)> bend;
    };
    // The directory cannot show either difference: it holds no SHA-256, and Resourcez has the same
    // 9 bytes as Resources. Both come to light once the entry is fetched, hence entryFailed and
    // not directoryDisagrees.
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

TEST_F (RangedEntriesRefusalsTest, DamagedBytesOfAnEntryFailIt)
{
    struct Case
    {
        const char* what;
        bool stored; // Info-ZIP's stored library, whose headers give the sizes and CRC; else libarchive's deflated bundle
        juce::int64 offset; // from the entry's local header
        int mask;
    };
    // Each mask flips one bit of the local header or the data: method 8 becomes 12, the P that
    // begins the name becomes p, and the size 5000 becomes 5001. The directory at the end stays
    // right, so the fetch gets past it and fails on the entry itself. Offset 2000 lies beyond
    // header and name, inside the data.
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
        // The tail and the entry's range: a damaged entry is not asked for again.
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
TEST_F (RangedEntriesRefusalsTest, AHostThatCannotBeReachedIsALostConnection)
{
    serve (deflatedBundle (tmp.root));
    const auto address = server->base();
    server.reset(); // nothing listens there any more

    // Filled in by hand with the address kept from before the reset. The manifest goes in as a
    // pointer into the fixture's package, which outlives the call.
    RangedEntries::Request request;
    request.url = address + "/bundle.zip";
    request.packageSize = static_cast<juce::int64> (package.bytes.size());
    request.manifest = &package.manifest;
    request.wanted = { "Pack.vst3/Contents/Resources/b.txt" };
    request.into = into;
    const auto result = RangedEntries::fetch (request, nullptr, cancel);
    EXPECT_EQ (result.outcome, Outcome::connectionLost);
    EXPECT_EQ (result.bytesReceived, 0);
}
} // namespace rangedentries
