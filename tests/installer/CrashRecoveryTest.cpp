#include "support/QuilonOnDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// An update, a first install and an uninstall run in a child process that is killed just
// before its N-th change to the file system, for every N. After recovery every product must be
// wholly its old version or wholly its new one, the registry must say exactly that, and
// nothing the operation made on the way may be left. So must a recovery that is itself killed
// anywhere, and one that finds the downloads folder emptied since the kill, as a cache
// cleaner or a cache on a tmpfs leaves it.

class CrashRecoveryTest : public ::testing::Test
{
protected:
    TempFolder tmp { crashSweepRoot() };
    QuilonOnDisk quilon { tmp.root };

    /** Kills the operation at every change, does something between the kill and the
        recovery, and checks the end state; the versions it ended at. */
    template <typename Between>
    juce::StringArray killEverywhere (const juce::StringArray& arguments, Between between)
    {
        const auto total = quilon.changesOf (arguments);
        EXPECT_GT (total, 3);

        juce::StringArray ended;
        for (long n = 1; n <= total && ! HasFailure(); ++n)
        {
            EXPECT_TRUE (quilon.restore());
            quilon.runKilledAt (arguments, n);
            between (n);
            EXPECT_EQ (quilon.wholeStateProblem(), juce::String()) << "killed before change " << n;
            ended.addIfNotAlreadyThere (quilon.installedVersion());
        }
        return ended;
    }

    juce::StringArray killEverywhere (const juce::StringArray& arguments)
    {
        return killEverywhere (arguments, [] (long) {});
    }

    int killRecoveryEverywhere (const juce::StringArray& arguments);
};

TEST_F (CrashRecoveryTest, AnUpdateKilledAnywhereIsWhollyOldOrWhollyNew)
{
    ASSERT_TRUE (quilon.keepStart (true));
    const auto ended = killEverywhere (quilon.installArguments());

    // Early kills are undone, late ones completed.
    EXPECT_TRUE (ended.contains ("1.0.0") && ended.contains ("2.0.0")) << ended.joinIntoString (", ");
}

TEST_F (CrashRecoveryTest, AFirstInstallKilledAnywhereIsWhollyThereOrWhollyAbsent)
{
    ASSERT_TRUE (quilon.keepStart (false));
    const auto ended = killEverywhere (quilon.installArguments());
    EXPECT_TRUE (ended.contains ("") && ended.contains ("2.0.0")) << ended.joinIntoString (", ");
}

TEST_F (CrashRecoveryTest, AnUninstallKilledAnywhereIsWhollyInstalledOrWhollyGone)
{
    ASSERT_TRUE (quilon.keepStart (true));
    const auto ended = killEverywhere (quilon.uninstallArguments());
    EXPECT_TRUE (ended.contains ("1.0.0") && ended.contains ("")) << ended.joinIntoString (", ");
}

/** Kills the operation at every change, then recovery at every one of its own changes, and
    recovers again; the number of (operation, recovery) kill pairs tried. */
int CrashRecoveryTest::killRecoveryEverywhere (const juce::StringArray& arguments)
{
    const auto total = quilon.changesOf (arguments);
    EXPECT_GT (total, 3);

    // Each pair starts again from the start: the journal names the items as they lie on this
    // disk, which a copy of the killed state would not keep.
    const auto killedAt = [&] (long n) {
        EXPECT_TRUE (quilon.restore());
        quilon.runKilledAt (arguments, n);
    };

    int pairs = 0;
    for (long n = 1; n <= total && ! HasFailure(); ++n)
    {
        killedAt (n);
        quilon.countFile.deleteFile();
        quilon.runKilledAt (quilon.recoverArguments(), 0);
        const auto steps = quilon.countFile.loadFileAsString().getLargeIntValue();

        for (long m = 1; m <= steps && ! HasFailure(); ++m, ++pairs)
        {
            killedAt (n);
            quilon.runKilledAt (quilon.recoverArguments(), m);
            EXPECT_EQ (quilon.wholeStateProblem(), juce::String()) << "operation killed before change " << n << ", recovery before its change " << m;
        }
    }

    RecordProperty ("pairs", pairs);
    return pairs;
}

TEST_F (CrashRecoveryTest, ARecoveryKilledAnywhereInAnUpdateIsCompletedByTheNextOne)
{
    ASSERT_TRUE (quilon.keepStart (true));
    EXPECT_GT (killRecoveryEverywhere (quilon.installArguments()), 200);
}

TEST_F (CrashRecoveryTest, ARecoveryKilledAnywhereInAnUninstallIsCompletedByTheNextOne)
{
    ASSERT_TRUE (quilon.keepStart (true));
    EXPECT_GT (killRecoveryEverywhere (quilon.uninstallArguments()), 50);
}

TEST_F (CrashRecoveryTest, AnUpdateKilledAnywhereRecoversWithTheDownloadsFolderEmptied)
{
    ASSERT_TRUE (quilon.keepStart (true));
    const auto ended = killEverywhere (quilon.installArguments(), [this] (long) { ASSERT_TRUE (quilon.paths.downloads.deleteRecursively()); });
    EXPECT_TRUE (ended.contains ("1.0.0") && ended.contains ("2.0.0")) << ended.joinIntoString (", ");
}
