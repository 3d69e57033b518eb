/*
 * Feeds PatchPlan::make() with small manifests built in memory and reads the plan it returns; no
 * package is fetched and no product file is placed. The fixture supplies the installed side: two
 * target folders, the registry entry and the kept manifest, both derived from version1(). Each
 * test then alters the announced manifest, the suspect files or one of the other inputs. Announced
 * entries carry package paths and kept ones the paths as placed, so the expectations also show how
 * the plan translates between the two.
 */
#include "installer/PatchPlan.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// What a patch fetches, removes and leaves alone, worked out from the manifest the installed
// version kept and the one announced for the new package; and when it must leave the whole
// package to a whole install instead.

namespace patchplan_test
{
/** A file entry whose SHA-256 is its one hexadecimal digit, repeated. */
PackageManifest::Entry fileEntry (const juce::String& path, juce::int64 size, const char* digit, int mode = 0644)
{
    return { path, size, juce::String::repeatedString (digit, 64), mode, {} };
}

// A link has no size, checksum or mode of its own here, so its target is what can differ between
// two versions.
PackageManifest::Entry linkEntry (const juce::String& path, const juce::String& target)
{
    return { path, 0, {}, 0, target };
}

/** The package's manifest, package paths, for items "Bundles/Quilon.vst3" and "Quilon.ens". */
PackageManifest version1()
{
    PackageManifest m;
    // The tests below reach these entries by index, so their order matters: 0 is the plug-in
    // binary, 1 the samples, 2 the link and 3 the ensemble.
    m.entries = { fileEntry ("Bundles/Quilon.vst3/Contents/x86_64-linux/Quilon.so", 100, "a", 0755),
                  fileEntry ("Bundles/Quilon.vst3/Contents/Resources/samples.bin", 4000, "b"),
                  linkEntry ("Bundles/Quilon.vst3/Contents/current", "x86_64-linux"),
                  fileEntry ("Quilon.ens", 10, "c") };
    return m;
}
} // namespace patchplan_test

class PatchPlanTest : public ::testing::Test
{
protected:
    // Declared first because the folders below are made from its root, and members are initialised
    // in the order of their declaration.
    TempFolder tmp;
    juce::File vst3 = tmp.root.getChildFile ("vst3"), reaktor = tmp.root.getChildFile ("reaktor");
    bool reaktorNeedsPassword = false;
    // The last argument answers whether a folder can be written without a password. It reads the
    // flag when it is called, so a test can set the flag after the fixture is built.
    ManagedFolders folders { { { "vst3", vst3 }, { "reaktor", reaktor } }, {}, tmp.root.getChildFile ("work"), [this] (const juce::File& f) {
                                return ! (reaktorNeedsPassword && f == reaktor);
                            } };
    juce::Array<InstallItem> items { InstallItem { "Bundles/Quilon.vst3", "vst3" }, InstallItem { "Quilon.ens", "reaktor" } };

    // The registry entry of version 1.0.0. An empty list stands for the two places the items
    // normally go to, not for a product without paths.
    juce::var recorded (const juce::StringArray& paths = {}) const
    {
        juce::Array<juce::var> list;
        for (const auto& p : paths.isEmpty() ? juce::StringArray { vst3.getChildFile ("Quilon.vst3").getFullPathName(), reaktor.getChildFile ("Quilon.ens").getFullPathName() } : paths)
            list.add (p);
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("version", "1.0.0");
        entry->setProperty ("paths", list);
        // The var takes over the object, which is reference counted, so release() leaks nothing.
        return entry.release();
    }

    // The manifest as an installation keeps it: placedAs() turns
    // "Bundles/Quilon.vst3/Contents/..." into "Quilon.vst3/Contents/...", the name the item has in
    // its folder.
    juce::var kept() const { return patchplan_test::version1().placedAs (items).toVar(); }

    // Suspect files are named by their full path on disk, not by their path in the package.
    PatchPlan plan (const PackageManifest& announced, const juce::StringArray& suspect = {}) const
    {
        return PatchPlan::make (announced, items, "2.0.0", recorded(), kept(), folders, suspect);
    }

    void SetUp() override
    {
        ASSERT_TRUE (vst3.createDirectory());
        ASSERT_TRUE (reaktor.createDirectory());
    }
};

TEST_F (PatchPlanTest, OnlyWhatDiffersIsFetchedAndWhatIsGoneIsRemoved)
{
    using namespace patchplan_test;
    auto v2 = version1();
    v2.entries[0].sha256 = juce::String::repeatedString ("f", 64); // changed bytes
    v2.entries[3].mode = 0755; // changed mode
    // Erased after the edits by index, since the link and the ensemble move down one place here.
    v2.entries.erase (v2.entries.begin() + 1); // samples.bin goes
    v2.entries.push_back (fileEntry ("Bundles/Quilon.vst3/Contents/Resources/new.txt", 7, "d")); // added

    const auto p = plan (v2);
    ASSERT_TRUE (p.possible);
    // The changes keep the order of the announced manifest. The link lies between the first two
    // but is unchanged, so it is left out.
    EXPECT_EQ (p.packagePaths(), (juce::StringArray { "Bundles/Quilon.vst3/Contents/x86_64-linux/Quilon.so", "Quilon.ens", "Bundles/Quilon.vst3/Contents/Resources/new.txt" }));
    EXPECT_EQ (p.changes[0].target, vst3.getChildFile ("Quilon.vst3/Contents/x86_64-linux/Quilon.so"));
    EXPECT_EQ (p.changes[1].target, reaktor.getChildFile ("Quilon.ens"));
    // A changed mode alone counts the file's full size: 100 for the binary, 10 for the ensemble
    // and 7 for the new file, 117 in all.
    EXPECT_EQ (p.changedBytes, 100 + 10 + 7);
    ASSERT_EQ (p.removals.size(), 1);
    EXPECT_EQ (p.removals[0], vst3.getChildFile ("Quilon.vst3/Contents/Resources/samples.bin"));

    // The product keeps its items and takes the new version and the new manifest.
    EXPECT_EQ (p.entry["version"].toString(), "2.0.0");
    EXPECT_EQ (p.entry["paths"].size(), 2);
    const auto manifest = PackageManifest::fromVar (p.manifest);
    ASSERT_TRUE (manifest.has_value());
    // Four entries, less the samples, plus the new file.
    EXPECT_EQ (manifest->entries.size(), 4u);
    EXPECT_EQ (manifest->entries[0].path, "Quilon.vst3/Contents/x86_64-linux/Quilon.so");
}

TEST_F (PatchPlanTest, TheSameVersionChangesNothingButWhatIsSuspect)
{
    using namespace patchplan_test;
    EXPECT_TRUE (plan (version1()).changesNothing());

    // The manifests agree on this file, so being named as suspect is the one reason to fetch it
    // again.
    const auto suspect = vst3.getChildFile ("Quilon.vst3/Contents/Resources/samples.bin").getFullPathName();
    const auto p = plan (version1(), { suspect });
    ASSERT_TRUE (p.possible);
    EXPECT_EQ (p.packagePaths(), juce::StringArray { "Bundles/Quilon.vst3/Contents/Resources/samples.bin" });
    EXPECT_TRUE (p.removals.isEmpty());

    // A link whose target changed is a change; one that did not is not.
    auto v2 = version1();
    v2.entries[2].link = "arm64-linux";
    EXPECT_EQ (plan (v2).packagePaths(), juce::StringArray { "Bundles/Quilon.vst3/Contents/current" });
}

TEST_F (PatchPlanTest, AnyDoubtLeavesItToTheWholePackage)
{
    using namespace patchplan_test;
    // A row edits one of the four inputs in place; the rest stay as for a patch that is possible.
    struct Case
    {
        const char* what;
        std::function<void (PackageManifest&, juce::var& recordedEntry, juce::var& keptManifest, juce::Array<InstallItem>& newItems)> change;
    };

    // The last two rows make one path both a file and a folder: "samples.bin" gains a child
    // "part1", and "Resources" is announced as a file although the samples lie below it.
    const std::vector<Case> cases {
        { "no manifest kept", [] (PackageManifest&, juce::var&, juce::var& k, juce::Array<InstallItem>&) { k = juce::var(); } },
        { "nothing recorded", [] (PackageManifest&, juce::var& r, juce::var&, juce::Array<InstallItem>&) { r = juce::var(); } },
        { "an item goes to another folder", [] (PackageManifest&, juce::var&, juce::var&, juce::Array<InstallItem>& i) { i.getReference (1).to = "vst3"; } },
        { "an item is added", [] (PackageManifest&, juce::var&, juce::var&, juce::Array<InstallItem>& i) { i.add ({ "Extra.ens", "reaktor" }); } },
        { "a file becomes a folder",
          [] (PackageManifest& m, juce::var&, juce::var&, juce::Array<InstallItem>&) {
        m.entries[1].path = "Bundles/Quilon.vst3/Contents/Resources/samples.bin/part1";
         } },
        { "a folder becomes a file",
          [] (PackageManifest& m, juce::var&, juce::var&, juce::Array<InstallItem>&) {
        m.entries.push_back (fileEntry ("Bundles/Quilon.vst3/Contents/Resources", 3, "e"));
         } },
        };

    for (const auto& c : cases)
    {
        // Fresh inputs for each row, so that one row's edit does not reach the next.
        auto announced = version1();
        auto recordedEntry = recorded();
        auto keptManifest = kept();
        auto newItems = items;
        c.change (announced, recordedEntry, keptManifest, newItems);
        EXPECT_FALSE (PatchPlan::make (announced, newItems, "2.0.0", recordedEntry, keptManifest, folders, {}).possible) << c.what;
    }

    // The announced manifest equals the installed one, so the folder's answer alone decides: the
    // plan is refused although no file in that folder would change.
    reaktorNeedsPassword = true;
    EXPECT_FALSE (plan (version1()).possible) << "a folder that needs a password";
}
