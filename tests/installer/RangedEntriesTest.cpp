/*
 * Serves packages from a local server and checks what a ranged fetch writes and which byte ranges
 * it asks for; one test calls RangePlan::merge directly. A fetch reads the package's tail, asks
 * for the rest of the directory if the tail does not hold all of it, then requests the merged
 * ranges of the wanted entries, several at once. The expected ranges are built from layoutOf,
 * which finds the offsets in the served bytes. Entry ranges can reach the server in any order, so
 * tests with several compare them as a set or count them.
 */
#include "installer/RangePlan.h"
#include "installer/RangedEntriesFixture.h"

namespace rangedentries
{
/** What a fetch writes and asks for when every answer is right, and how it plans, merges,
    runs in parallel and stops. */
class RangedEntriesTest : public RangedEntriesFixture
{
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
    EXPECT_EQ (namesIn (into), "Pack.vst3");
    EXPECT_EQ (namesIn (contents.getChildFile ("Resources")), "b.txt c.txt");

    // The tail without a validator, then one range holding all four, naming the ETag.
    const auto requests = server->requests();
    const auto layout = layoutOf (tmp.root, package.bytes);
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].range, tailRange (package.bytes));
    EXPECT_EQ (requests[0].ifRange, "");
    EXPECT_EQ (requests[1].range, rangeHeader (layout.headers.at ("Pack.vst3/Contents/x86_64-linux/Pack.so"), layout.directory));
    EXPECT_EQ (requests[1].ifRange, etag);
    // The query keeps its escape: %2F is neither decoded to a slash nor escaped again to %252F.
    EXPECT_EQ (requests[1].target, "/packages/bundle.zip?sig=a%2Fb");

    // Progress ends with every planned byte received.
    const auto planned = (package.bytes.size() - static_cast<size_t> (layout.headers.at ("Pack.vst3/Contents/x86_64-linux/Pack.so")))
                         + static_cast<size_t> (juce::jmin<juce::int64> (static_cast<juce::int64> (package.bytes.size()), vlm::ZipDirectory::tailBytes))
                         - (package.bytes.size() - static_cast<size_t> (layout.directory));
    // The package's size cancels out, leaving the tail plus the span from Pack.so's header to the
    // directory. With size 1000, header 100, directory 900 and tail 200, it is 900 + 200 - 100 =
    // 1000, the same as 200 + 800. Bytes 800 to 899 lie in both and count twice, as they are
    // received twice.
    EXPECT_EQ (result.bytesReceived, static_cast<juce::int64> (planned));
    EXPECT_EQ (lastPlanned, result.bytesReceived);
    EXPECT_EQ (lastReceived, result.bytesReceived);
}

TEST_F (RangedEntriesTest, RangesAboveTheShareAllowedFetchNothingBeyondTheDirectory)
{
    serve (deflatedBundle (tmp.root));
    // The share is a fraction of the package. It can be judged once the directory has told where
    // the entry lies, which is why the tail is still asked for.
    const auto result = fetch ({ "Pack.vst3/Contents/x86_64-linux/Pack.so" }, 0.2);
    EXPECT_EQ (result.outcome, Outcome::tooMuch);
    ASSERT_EQ (server->requests().size(), 1u);
    EXPECT_EQ (server->requests()[0].range, tailRange (package.bytes));
    EXPECT_EQ (namesIn (into), "");

    // The same entry within a larger share is fetched.
    EXPECT_EQ (fetch ({ "Pack.vst3/Contents/x86_64-linux/Pack.so" }, 0.5).outcome, Outcome::fetched);
}

TEST_F (RangedEntriesTest, SpansLessThanAMebibyteApartComeInOneRangeAndFartherOnesInTheirOwn)
{
    // a and c lie 600 KiB apart, c and d more than a mebibyte: d, larger than what is held
    // in memory, comes through a file of its own.
    serve (storedLibrary (tmp.root, { { "Lib/a.bin", 10000 }, { "Lib/b.bin", 600 << 10 }, { "Lib/c.bin", 10000 }, { "Lib/big.bin", (1 << 20) + 10 }, { "Lib/d.bin", 1500000 }, { "Lib/e.bin", 100 } }));
    // Named out of order: the ranges follow positions in the archive. The range from a to c also
    // brings the unwanted b, whose bytes are not written.
    ASSERT_EQ (fetch ({ "Lib/d.bin", "Lib/a.bin", "Lib/c.bin" }).outcome, Outcome::fetched);

    const auto layout = layoutOf (tmp.root, package.bytes);
    const auto requests = server->requests();
    ASSERT_EQ (requests.size(), 3u);
    // A set, because the two ranges run in parallel and may arrive in either order.
    std::set<std::string> ranges { requests[1].range, requests[2].range };
    EXPECT_EQ (ranges,
               (std::set<std::string> { rangeHeader (layout.headers.at ("Lib/a.bin"), layout.endOf ("Lib/c.bin")),
                                        rangeHeader (layout.headers.at ("Lib/d.bin"), layout.endOf ("Lib/d.bin")) }));

    EXPECT_EQ (namesIn (into.getChildFile ("Lib")), "a.bin c.bin d.bin");
    const auto d = randomBytes (105, 1500000);
    EXPECT_EQ (bytesOf (into.getChildFile ("Lib/d.bin")), std::string (static_cast<const char*> (d.getData()), d.getSize()));
    EXPECT_EQ (namesIn (into), "Lib");
}

TEST_F (RangedEntriesTest, AtMostFourRangesAreInFlight)
{
    std::vector<std::pair<juce::String, size_t>> files;
    juce::StringArray wanted;
    for (int i = 0; i < 8; ++i)
    {
        files.push_back ({ "Lib/wanted-" + juce::String (i), 48 << 10 });
        // One byte over a mebibyte, so neighbouring wanted files cannot merge: eight ranges of
        // their own, which with the tail make nine requests.
        files.push_back ({ "Lib/between-" + juce::String (i), (1 << 20) + 1 });
        wanted.add ("Lib/wanted-" + juce::String (i));
    }
    serve (storedLibrary (tmp.root, files));
    server->limitRate (200 << 10); // each range takes a quarter of a second: they overlap

    ASSERT_EQ (fetch (wanted).outcome, Outcome::fetched);
    EXPECT_EQ (server->requests().size(), 9u);
    // Exactly four: more would break the limit, fewer would mean that the ranges do not run as
    // parallel as they may.
    EXPECT_EQ (server->mostAtOnce(), 4);
    EXPECT_EQ (into.getChildFile ("Lib").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 8);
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
    // The tail is answered and each later answer hangs, so no range can finish and make room for
    // another.
    server->alterAnswers ([] (size_t index, Answer& a) { a.stall = index > 0; });

    RangedEntries::Result result;
    std::atomic<bool> done { false };
    // The thread writes result before it sets done, and the test reads result after the join, so
    // the two do not touch it at once.
    std::thread fetching ([&] {
        result = fetch (wanted);
        done = true;
    });
    // Both waits just store their answer until after the join: an ASSERT that returned earlier
    // would destroy a thread still joinable, which ends the process.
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
    // The tail and four ranges; the other two of the six must not start after the cancel.
    EXPECT_EQ (server->requests().size(), 5u);
    EXPECT_EQ (namesIn (into), "");
}

TEST_F (RangedEntriesTest, ADirectoryLargerThanTheTailIsFetchedWithASecondRange)
{
    Package many;
    ZipBuilder zip;
    // A directory record takes 46 fixed bytes plus the path, here 65, so 900 of them come to at
    // least 99900 bytes.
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
    // Guards the premise: if the directory began inside the tail, no second range would be needed
    // and the checks below would not apply.
    ASSERT_LT (layout.directory, tailFirst);
    const auto requests = server->requests();
    ASSERT_EQ (requests.size(), 3u);
    // Asks for the missing part alone, from the directory's first byte up to where the tail
    // begins, not for the whole directory again.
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
        // Half-open: the second number is the first byte after the span, so { 0, 100 } and { 100,
        // 200 } touch without a gap.
        std::vector<std::pair<juce::int64, juce::int64>> spans;
        std::vector<std::pair<juce::int64, juce::int64>> merged;
    };
    // A distance of gap - 1 merges, one of exactly gap does not. In the chain the third span
    // starts almost two gaps after the end of the first but gap - 10 after the end of the second,
    // so the distance counts from the end of what is already merged.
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
TEST_F (RangedEntriesTest, RedirectsAreFollowedOnlyAsDownloadsFollowThem)
{
    serve (deflatedBundle (tmp.root));
    PackageServer elsewhere (package.bytes); // the same host on another port: not the same server
    struct Case
    {
        const char* what;
        std::string location;
        Outcome expected;
    };
    const Case cases[] = {
        { "within the same server", "/mirror/bundle.zip", Outcome::fetched },
        { "to another port over plain HTTP", elsewhere.base().toStdString() + "/bundle.zip", Outcome::failed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both cases share one server, which numbers its answers on across fetches. This is the
        // index of the fetch's first request, the tail, which gets the redirect.
        const auto before = server->requests().size();
        server->alterAnswers ([&c, before] (size_t index, Answer& a) {
            if (index == before)
            {
                a.status = "302 Found";
                a.contentRange.clear();
                a.length = 0;
                a.extraHeaders = "Location: " + c.location + "\r\n";
            }
        });
        EXPECT_EQ (fetch ({ "Pack.vst3/Contents/Resources/b.txt" }).outcome, c.expected);
        into.deleteRecursively();
        ASSERT_TRUE (into.createDirectory());
    }

    const auto requests = server->requests();
    // Three from the first case (the 302, the tail at its new place, the entry's range) and the
    // 302 of the second. The check also keeps requests[1] within bounds.
    ASSERT_GE (requests.size(), 4u);
    EXPECT_EQ (requests[1].target, "/mirror/bundle.zip");
    EXPECT_EQ (requests[1].range, tailRange (package.bytes));
    EXPECT_EQ (requests.size(), 4u); // the refused redirect's target was never asked
    EXPECT_TRUE (elsewhere.requests().empty());
}
} // namespace rangedentries
