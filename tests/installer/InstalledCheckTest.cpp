/*
 * Installs a small product into temporary folders, harms the placed files in one way at a time,
 * and compares what the two checks report with what that harm should produce. SetUp leaves version
 * 2.0.0 installed before each test body, and the damage cases install it again so that they start
 * from whole files. The other tests raise the cancel flag from inside the progress callback, hold
 * the product's operation lock, or uninstall, to reach the outcomes other than checked.
 */
#include "core/FileLock.h"
#include "installer/DiskLayout.h"
#include "support/InstallerFixture.h"

#include <functional>

// An installed product is checked against the manifest its install kept: the quick check
// finds what is missing or of the wrong size (or kind, or link target), the deep check also
// what has the right size but other bytes. Neither changes anything. Real archives, real
// installs, real damage done to the placed files.

namespace installedcheck_test
{
// The contents are short texts of known length, so a test can keep or change a size on purpose.
// samples.bin is 3 MiB plus 17 bytes (3145745), large enough for a deep check to report progress
// several times.
ZipBuilder package()
{
    return ZipBuilder()
        .file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "so 2.0.0", 0755)
        .zeros ("Quilon.vst3/Contents/Resources/samples.bin", (juce::int64 (3) << 20) + 17)
        .link ("Quilon.vst3/Contents/current", "x86_64-linux")
        .file ("Quilon.ens", "ensemble 2.0.0", 0644);
}

const auto items = itemsOf ({ { "Quilon.vst3", "vst3" }, { "Quilon.ens", "reaktor" } });

/** Everything below a folder, with each file's bytes and each link's target. */
juce::StringArray contentsBelow (const juce::File& folder)
{
    juce::StringArray found;
    // Links are listed but not entered; otherwise the files of x86_64-linux would appear a second
    // time through current.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto f = entry.getFile();
        // The link test must come first: asking whether it is a directory, or hashing it, would
        // follow the link and describe its target instead.
        const auto what = f.isSymbolicLink() ? "-> " + f.getNativeLinkedTarget() : f.isDirectory() ? juce::String ("/")
                                                                                                   : vlm::sha256OfFile (f);
        found.add (f.getRelativePathFrom (folder) + " " + what);
    }
    // Directory order is not fixed, and two listings are compared element by element.
    found.sort (false);
    return found;
}

struct Damage
{
    const char* what;
    std::function<void (const Installer::Paths&)> doIt;
    // There is no separate list for what the deep check misses: both checks must report the same
    // missing files, so quickMissing serves for both.
    juce::StringArray quickMissing, quickDamaged, deepDamaged; // relative to the temporary root
};
} // namespace installedcheck_test

class InstalledCheckTest : public InstallerFixture
{
protected:
    void SetUp() override { ASSERT_EQ (installZip ("quilon", "2.0.0", zip (installedcheck_test::package()), installedcheck_test::items), ""); }

    /** The paths relative to the temporary root, sorted, as one line. */
    juce::String relative (const juce::StringArray& found) const
    {
        juce::StringArray r;
        for (const auto& p : found)
            r.add (juce::File (p).getRelativePathFrom (tmp.root));
        return sorted (r);
    }

    // Takes its own copy, so sorting leaves the caller's list alone. An empty list becomes an
    // empty string, which is how "nothing found" compares equal.
    static juce::String sorted (juce::StringArray list)
    {
        list.sort (false);
        return list.joinIntoString (" | ");
    }

    // The cancel flag for deep checks that must run to their end; it stays false.
    std::atomic<bool> never { false };
};

TEST_F (InstalledCheckTest, EachKindOfDamageIsFoundByTheCheckThatCanSeeIt)
{
    const juce::String so = "system/vst3/Quilon.vst3/Contents/x86_64-linux/Quilon.so";
    const juce::String samples = "system/vst3/Quilon.vst3/Contents/Resources/samples.bin";
    const juce::String link = "system/vst3/Quilon.vst3/Contents/current";
    const juce::String ensemble = "documents/Native Instruments/Reaktor 6/Ensembles/Quilon.ens";

    const auto at = [this] (const juce::String& path) { return tmp.root.getChildFile (path); };

    // Sizes decide which check sees a change: "so 9.9.9" has the 8 bytes of "so 2.0.0", so only
    // the hash differs, while "ensemble" has 8 bytes against the 14 of "ensemble 2.0.0". The
    // lambdas hold references to this test's locals and must run before it returns.
    const installedcheck_test::Damage cases[] {
        { "nothing", [] (const Installer::Paths&) {}, {}, {}, {} },
        { "a file removed", [&] (const Installer::Paths&) { at (so).deleteFile(); }, { so }, {}, {} },
        { "a file cut short", [&] (const Installer::Paths&) { at (ensemble).replaceWithText ("ensemble"); }, {}, { ensemble }, { ensemble } },
        { "the same size, other bytes",
          [&] (const Installer::Paths&) { at (so).replaceWithText ("so 9.9.9"); },
          {},
          {},
          { so } },
        { "a link pointing elsewhere",
          [&] (const Installer::Paths&) {
        at (link).deleteFile();
        // JUCE calls this on the target and passes the link to create. Resources exists, so the
        // link still resolves and only comparing targets can find the change.
        at (link).getParentDirectory().getChildFile ("Resources").createSymbolicLink (at (link), true);
         },
          {},
          { link },
          { link } },
        { "a file become a folder",
          [&] (const Installer::Paths&) {
        // Something still stands at the path afterwards, so the entry counts as damaged and not as
        // missing.
        at (ensemble).deleteFile();
        at (ensemble).createDirectory();
         },
          {},
          { ensemble },
          { ensemble } },
        { "a whole item gone",
          [&] (const Installer::Paths& p) { p.vst3.getChildFile ("Quilon.vst3").deleteRecursively(); },
          { so, samples, link },
          {},
          {} },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Undoes the damage of the previous case; without it the findings would add up from case
        // to case.
        ASSERT_EQ (installZip ("quilon", "2.0.0", zip (installedcheck_test::package()), installedcheck_test::items), "");
        c.doIt (paths);
        // Taken after the damage, and over the whole temporary root, so a repair or a stray file
        // left by either check would show.
        const auto before = installedcheck_test::contentsBelow (tmp.root);

        const auto quick = installer.quickCheck ("quilon");
        EXPECT_EQ (quick.outcome, InstalledCheck::Outcome::checked);
        EXPECT_EQ (relative (quick.missing), sorted (c.quickMissing));
        EXPECT_EQ (relative (quick.damaged), sorted (c.quickDamaged));

        const auto deep = installer.deepCheck ("quilon", nullptr, never);
        EXPECT_EQ (deep.outcome, InstalledCheck::Outcome::checked);
        EXPECT_EQ (relative (deep.missing), sorted (c.quickMissing));
        EXPECT_EQ (relative (deep.damaged), sorted (c.deepDamaged));
        EXPECT_EQ (deep.intact(), c.quickMissing.isEmpty() && c.deepDamaged.isEmpty());

        // Looked at, never touched.
        EXPECT_EQ (installedcheck_test::contentsBelow (tmp.root), before);
    }
}

TEST_F (InstalledCheckTest, TheDeepCheckReportsTheBytesReadAndStopsWhenCancelled)
{
    std::vector<double> seen;
    const auto whole = installer.deepCheck (
        "quilon", [&] (double f) { seen.push_back (f); }, never);
    ASSERT_TRUE (whole.intact());
    // Fatal on failure, because back() below needs a non-empty list and the cancelled run is
    // measured against this count.
    ASSERT_GE (seen.size(), 4u); // the large file is read in several blocks
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE (seen[i - 1], seen[i]);
    EXPECT_DOUBLE_EQ (seen.back(), 1.0);

    // Raised at the first report: the check ends at the next block, unfinished.
    std::atomic<bool> cancel { false };
    int progressCalls = 0;
    const auto stopped = installer.deepCheck (
        "quilon",
        [&] (double) {
        ++progressCalls;
        cancel = true;
        },
        cancel);
    EXPECT_EQ (stopped.outcome, InstalledCheck::Outcome::cancelled);
    // No damage was found before the stop, yet an unfinished check must not pass for an intact
    // product.
    EXPECT_FALSE (stopped.intact());
    EXPECT_LT (progressCalls, static_cast<int> (seen.size()));
}

TEST_F (InstalledCheckTest, AProductWithoutAKeptManifestOrUnderAnOperationIsNotChecked)
{
    EXPECT_EQ (installer.quickCheck ("fenwy").outcome, InstalledCheck::Outcome::nothingKept);

    // An install or uninstall of the product holds its lock: its files are on the move.
    {
        // The lock lives as long as this variable. The block has to end before the uninstall
        // below, which needs the same lock.
        const auto operation = vlm::FileLock::tryLock (DiskLayout (paths.downloads, paths.registry).operationLockFor ("quilon"));
        ASSERT_NE (operation, nullptr);
        EXPECT_EQ (installer.quickCheck ("quilon").outcome, InstalledCheck::Outcome::busy);
        EXPECT_EQ (installer.deepCheck ("quilon", nullptr, never).outcome, InstalledCheck::Outcome::busy);
    }

    ASSERT_EQ (installer.uninstall ("quilon"), "");
    EXPECT_EQ (installer.quickCheck ("quilon").outcome, InstalledCheck::Outcome::nothingKept);
}
