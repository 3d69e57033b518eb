/*
 * Checks how an interrupted install or uninstall is settled when recovery runs again. Each test
 * builds a journal with the fixture's helpers, arranges the disk to match a stop at some point,
 * writes the journal where the layout expects it, and calls recoverInterrupted(). The result is
 * read from the disk, the journal's presence and the registry. Rows of a table share the same
 * folders, so each loop has to clear up before the next row starts.
 */
#include "core/Json.h"
#include "installer/DiskLayout.h"
#include "installer/Journal.h"
#include "support/InstallerFixture.h"

#include <gtest/gtest.h>

#include <functional>

// Journals are files on disk like any other: these tests write them by hand, as a damaged
// disk or another program could have left them, and check what recovery does with them.

/** The installer over temporary folders, with a folder outside everything it manages. */
class RecoveryTest : public InstallerFixture
{
protected:
    // These initialisers read tmp and paths, which belong to the base fixture and so are
    // constructed before them.
    juce::File outside = tmp.root.getChildFile ("elsewhere");
    juce::File victim = outside.getChildFile ("precious");
    DiskLayout layout { paths.downloads, paths.registry };

    void SetUp() override
    {
        // create() also makes the missing parent folders, so this one call brings both elsewhere
        // and precious into being. A failed assertion in SetUp keeps the test body from running.
        ASSERT_TRUE (victim.getChildFile ("keep.txt").create().ok());
        ASSERT_TRUE (victim.getChildFile ("keep.txt").replaceWithText ("mine"));
        ASSERT_TRUE (paths.vst3.createDirectory().ok());
        ASSERT_TRUE (paths.downloads.createDirectory().ok());
    }

    // A missing file loads as an empty string, so this turns false whether the file was deleted,
    // moved away with its folder, or rewritten.
    bool victimIntact() const { return victim.getChildFile ("keep.txt").loadFileAsString() == "mine"; }

    /** An install journal of one item, as a placement writes it. */
    Journal installJournal (const juce::File& target, const juce::File& aside, const juce::File& source, const juce::File& unpacked) const
    {
        Journal j;
        j.operation = "install";
        j.productId = "quilon";
        j.moves.add ({ target, aside, source, true });
        j.unpacked = unpacked;
        // This entry is what a completed install leaves in the registry, which is why the last
        // test expects version "2" after a completion.
        j.entry = vlm::parseJson (R"({"version":"2","paths":[]})");
        return j;
    }

    Journal uninstallJournal (const juce::File& target, const juce::File& aside) const
    {
        // An uninstall has nothing to place, so the source is an empty File, and the unpacking
        // folder and entry keep their defaults.
        Journal j;
        j.operation = "uninstall";
        j.productId = "quilon";
        j.moves.add ({ target, aside, {}, true });
        return j;
    }
};

// The rows put the victim, or the folder holding it, in one journal field at a time: aside,
// target, unpacking folder and source. The other fields stay plausible, so a check that skipped
// one field would show up in its own row.
TEST_F (RecoveryTest, AJournalNamingPathsOutsideTheManagedFoldersIsRefusedAndTouchesNothing)
{
    const auto target = paths.vst3.getChildFile ("Quilon.vst3");
    const auto unpacking = paths.downloads.getChildFile (DiskLayout::tagFor ("quilon") + ".unpack-x");
    const auto source = unpacking.getChildFile ("Quilon.vst3");

    struct Case
    {
        const char* what;
        std::function<Journal()> journal;
        std::function<void()> state; // what the disk holds besides the victim
    };
    // The state steers which way recovery could go: a target with no source resembles a finished
    // placement, while a source still in the unpacking folder resembles one cut short. The last
    // row's path is written to begin with the VST3 folder's own path, then climbs two levels
    // before naming the victim.
    const Case cases[] = {
        { "a placed install whose backup is elsewhere (finishing would remove it)",
          [&] { return installJournal (target, victim, source, unpacking); },
          [&] { target.createDirectory(); } },
        { "an install cut short whose backup is elsewhere (undoing would move it in)",
          [&] { return installJournal (target, victim, source, unpacking); },
          [&] { source.createDirectory(); } },
        { "an install cut short whose target is elsewhere (undoing would remove it)",
          [&] { return installJournal (victim, DiskLayout::backupFor (victim), source, unpacking); },
          [&] { source.createDirectory(); } },
        { "an install whose unpacking folder is elsewhere",
          [&] { return installJournal (target, DiskLayout::backupFor (target), source, outside); },
          [&] { source.createDirectory(); } },
        { "an install whose source is elsewhere",
          [&] { return installJournal (target, DiskLayout::backupFor (target), victim, unpacking); },
          [&] { target.createDirectory(); } },
        { "an uninstall whose aside is elsewhere (completing would remove it)",
          [&] { return uninstallJournal (target, victim); },
          [] {} },
        { "an uninstall whose target is elsewhere",
          [&] { return uninstallJournal (victim, DiskLayout::removalAsideFor (victim)); },
          [] {} },
        { "a path that climbs out of a managed folder",
          [&] { return uninstallJournal (target, juce::File (paths.vst3.getFullPathName() + "/../../elsewhere/precious")); },
          [] {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.state();
        const auto journal = layout.journalFor ("quilon");
        ASSERT_TRUE (c.journal().write (journal));

        EXPECT_FALSE (installer.recoverInterrupted()); // reported, never success
        EXPECT_TRUE (victimIntact());
        EXPECT_TRUE (journal.existsAsFile()); // left for someone to look at
        EXPECT_FALSE (installer.readRegistry().hasProperty ("quilon"));

        // A refused journal stays on disk, and so does what the state made. The first row creates
        // the target, for example, and the second describes an install that has none, so leftovers
        // would change what the next row tests.
        journal.deleteFile();
        target.deleteRecursively();
        unpacking.deleteRecursively();
    }
}

TEST_F (RecoveryTest, AJournalInsideTheManagedFoldersIsStillSettled)
{
    // The same uninstall as above, with its aside where an uninstall puts it: completed.
    const auto target = paths.vst3.getChildFile ("Quilon.vst3");
    // The target itself is not created: the uninstall has already moved it aside, and only
    // removing the aside remains. This shows the refusals above come from the paths and not from
    // the form of the journal.
    const auto aside = DiskLayout::removalAsideFor (target);
    ASSERT_TRUE (aside.createDirectory().ok());
    const auto journal = layout.journalFor ("quilon");
    ASSERT_TRUE (uninstallJournal (target, aside).write (journal));

    EXPECT_TRUE (installer.recoverInterrupted());
    EXPECT_FALSE (aside.exists());
    EXPECT_FALSE (journal.exists());
    EXPECT_TRUE (victimIntact());
}

TEST_F (RecoveryTest, AnInstallIsCompletedOnlyOnEvidenceThatEveryItemIsInPlace)
{
    // Nothing but the journal's mark, or what an administrator step that ended leaves, shows
    // the new version whole: neither a missing source nor a missing backup does.
    const auto target = paths.vst3.getChildFile ("Quilon.vst3");
    // Two different side names are in play: the backup holds the earlier copy during an install,
    // while the removal aside holds a new copy that an undo has taken out.
    const auto aside = DiskLayout::backupFor (target);
    const auto discarded = DiskLayout::removalAsideFor (target);
    const auto unpacking = paths.downloads.getChildFile (DiskLayout::tagFor ("quilon") + ".unpack-x");
    const auto source = unpacking.getChildFile ("Quilon.vst3");

    // Old and new copies stand at the same path, so the text in version.txt is what tells them
    // apart. Creating the file also creates the item's folder.
    const auto put = [] (const juce::File& item, const char* version) {
        item.getChildFile ("version.txt").create();
        item.getChildFile ("version.txt").replaceWithText (version);
    };

    struct Case
    {
        const char* what;
        bool privileged, placed;
        std::function<void()> state; // the earlier copy already stands at the target
        const char* expected; // what the target then holds, with "2" recorded for "new"
    };
    // The source is absent in every row, so it can't decide anything. The first and fourth rows
    // leave the same disk and differ only in the placed mark, giving "old" and "new". The first
    // and sixth also share a disk, and there the privileged flag alone turns the result to "new".
    const Case cases[] = {
        { "every item renamed in, the journal not yet marked", false, false, [&] { target.moveFileTo (aside); put (target, "new"); }, "old" },
        { "an undo that put the earlier copy back, its unpacking folder gone", false, false, [] {}, "old" },
        { "an undo cut short between taking the new copy out and putting the old one back",
          false,
          false,
          [&] { target.moveFileTo (aside); put (discarded, "new"); },
          "old" },
        { "the journal marked", false, true, [&] { target.moveFileTo (aside); put (target, "new"); }, "new" },
        { "a privileged step that ended and let go of the backup",
          true,
          false,
          [&] { target.moveFileTo (aside); put (target, "new"); aside.deleteRecursively(); },
          "new" },
        { "a privileged step stopped after placing, before letting go of the backup",
          true,
          false,
          [&] { target.moveFileTo (aside); put (target, "new"); },
          "new" },
        { "a privileged step that never moved the earlier copy", true, false, [] {}, "old" },
        { "a privileged step stopped between setting the earlier copy aside and placing",
          true,
          false,
          [&] { target.moveFileTo (aside); },
          "old" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        put (target, "old");
        ASSERT_TRUE (unpacking.createDirectory().ok());

        auto journal = installJournal (target, aside, source, unpacking);
        // This has to be read before c.state() runs, while the earlier copy is still at the
        // target. A rename keeps the inode, so afterwards the number identifies that copy wherever
        // it stands, and a freshly made target beside it has another.
        journal.moves.getReference (0).earlierInode = vlm::inodeOf (target);
        journal.privileged = c.privileged;
        journal.placed = c.placed;
        ASSERT_TRUE (journal.write (layout.journalFor ("quilon")));
        c.state();

        EXPECT_TRUE (installer.recoverInterrupted());
        const juce::String expected (c.expected);
        EXPECT_EQ (target.getChildFile ("version.txt").loadFileAsString(), expected);
        // An undone install must leave no registry entry, which reads as an empty version.
        EXPECT_EQ (installer.installedVersion ("quilon"), expected == "new" ? juce::String ("2") : juce::String());
        EXPECT_FALSE (aside.exists() || discarded.exists() || unpacking.exists() || layout.journalFor ("quilon").exists());

        target.deleteRecursively();
        // With the journal settled, a second run has nothing to do and must still report success.
        ASSERT_TRUE (installer.recoverInterrupted());
        // A completed row records "2". Left in place, it would satisfy the next row that expects
        // "new" and fail the next that expects "old".
        paths.registry.deleteFile();
    }
}
