#include "installer/Installer.h"
#include "installer/Sha256.h"
#include "support/ControllerFixture.h"
#include "support/PreloadedChild.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

// An update and an uninstall run in a child process that is killed just before its N-th
// change to the file system, for every N. After recovery every product must be wholly its
// old version or wholly its new one, the registry must say exactly that, and nothing the
// operation made on the way may be left.

namespace
{
/** A three-item product: a plug-in bundle with a link inside, an ensemble, an application folder. */
ZipBuilder productPackage (const juce::String& version)
{
    return ZipBuilder()
        .file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "so " + version)
        .file ("Quilon.vst3/Contents/Resources/info.txt", "info " + version)
        .link ("Quilon.vst3/Contents/current", "x86_64-linux")
        .file ("Quilon.ens", "ensemble " + version)
        .file ("Quilon Editor/quilon-editor", "editor " + version)
        .file ("Quilon Editor/data/presets.txt", "presets " + version);
}

const char* const itemArguments[] = { "Quilon.vst3:vst3", "Quilon.ens:reaktor", "Quilon Editor:app" };

juce::Array<Installer::Item> productItems()
{
    juce::Array<Installer::Item> items;
    items.add ({ "Quilon.vst3", "vst3" });
    items.add ({ "Quilon.ens", "reaktor" });
    items.add ({ "Quilon Editor", "app" });
    return items;
}

bool run (const juce::StringArray& command)
{
    juce::ChildProcess p;
    return p.start (command) && p.waitForProcessToFinish (60000) && p.getExitCode() == 0;
}

/** Runs the installer child with the crash shim; the exit status as waitpid gives it. */
int runChild (const juce::StringArray& arguments, long crashAt, const juce::File& countFile)
{
    return runPreloadedInstallerChild (arguments, VLM_CRASH_SHIM, { "VLM_CRASH_AT=" + std::to_string (crashAt), "VLM_CRASH_COUNT=" + countFile.getFullPathName().toStdString() });
}

class CrashRecoveryTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    juce::File work = tmp.root.getChildFile ("work");
    juce::File pristine = tmp.root.getChildFile ("pristine");
    juce::File countFile = tmp.root.getChildFile ("changes");
    juce::File packageV2 = tmp.root.getChildFile ("v2.zip");
    Installer::Paths paths = sandboxPaths (work);

    void SetUp() override
    {
        // The starting state: version 1.0.0 installed, kept aside to start every run from.
        const Installer installer (paths);
        const auto v1 = productPackage ("1.0.0").writeTo (tmp.root.getChildFile ("v1.zip"));
        ASSERT_EQ (installer.installFromFile ("quilon", "1.0.0", v1, vlm::sha256OfFile (v1), productItems(), [] (double, const juce::String&) {}), "");
        productPackage ("2.0.0").writeTo (packageV2);
        ASSERT_TRUE (run ({ "cp", "-a", work.getFullPathName(), pristine.getFullPathName() }));
    }

    void restore()
    {
        ASSERT_TRUE (run ({ "rm", "-rf", work.getFullPathName() }));
        ASSERT_TRUE (run ({ "cp", "-a", pristine.getFullPathName(), work.getFullPathName() }));
    }

    juce::StringArray updateArguments() const
    {
        juce::StringArray a { work.getFullPathName(), "install", "quilon", "2.0.0", packageV2.getFullPathName() };
        for (auto* item : itemArguments)
            a.add (item);
        return a;
    }

    /** How many changes the whole operation makes, counted by a run that is not killed. */
    long changesOf (const juce::StringArray& arguments)
    {
        restore();
        countFile.deleteFile();
        EXPECT_EQ (runChild (arguments, 0, countFile), 0);
        return countFile.loadFileAsString().getLargeIntValue();
    }

    juce::File item (int index) const
    {
        switch (index)
        {
            case 0:
                return paths.vst3.getChildFile ("Quilon.vst3");
            case 1:
                return paths.reaktor.getChildFile ("Quilon.ens");
            default:
                return paths.apps.getChildFile ("Quilon Editor");
        }
    }

    /** The version an item wholly holds, "" when it is absent, "mixed" when it is neither. */
    juce::String versionOf (int index) const
    {
        const auto f = item (index);
        if (! f.exists())
            return {};

        juce::StringArray texts;
        if (index == 0)
            texts = { f.getChildFile ("Contents/x86_64-linux/Quilon.so").loadFileAsString().fromFirstOccurrenceOf ("so ", false, false),
                      f.getChildFile ("Contents/Resources/info.txt").loadFileAsString().fromFirstOccurrenceOf ("info ", false, false),
                      f.getChildFile ("Contents/current").getLinkedTarget().getFileName() == "x86_64-linux" ? "" : "no link" };
        else if (index == 1)
            texts = { f.loadFileAsString().fromFirstOccurrenceOf ("ensemble ", false, false) };
        else
            texts = { f.getChildFile ("quilon-editor").loadFileAsString().fromFirstOccurrenceOf ("editor ", false, false),
                      f.getChildFile ("data/presets.txt").loadFileAsString().fromFirstOccurrenceOf ("presets ", false, false) };

        // The bundle's link must still be a link to its folder.
        if (index == 0)
        {
            if (texts[2].isNotEmpty())
                return "mixed";
            texts.remove (2);
        }

        for (const auto& t : texts)
            if (t != texts[0] || t.isEmpty())
                return "mixed";
        return texts[0];
    }

    /** Whatever the operation made on its way: backups, copies, journals, unpacking folders. */
    juce::StringArray leftovers() const
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (work, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        {
            const auto name = entry.getFile().getFileName();
            if (name.endsWith (".vlmold") || name.endsWith (".vlmnew") || name.endsWith (".vlmdel") || name.endsWith (".journal")
                || name.contains (".tmp-") || entry.getFile().isAChildOf (paths.downloads))
                found.add (entry.getFile().getRelativePathFrom (work));
        }
        return found;
    }

    /** After recovery: every item at the registry's version, or every item gone with its entry. */
    void expectWholeState (long crashAt)
    {
        const Installer installer (paths);
        ASSERT_TRUE (installer.recoverInterrupted()) << "killed before change " << crashAt;

        const auto recorded = installer.installedVersion ("quilon");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (versionOf (i), recorded) << "item " << i << ", killed before change " << crashAt;

        EXPECT_EQ (leftovers().joinIntoString (", "), "") << "killed before change " << crashAt;
    }
};
} // namespace

TEST_F (CrashRecoveryTest, AnUpdateKilledAnywhereIsWhollyOldOrWhollyNew)
{
    const auto total = changesOf (updateArguments());
    ASSERT_GT (total, 10);

    int sawOld = 0, sawNew = 0;
    for (long n = 1; n <= total; ++n)
    {
        restore();
        runChild (updateArguments(), n, countFile);
        expectWholeState (n);

        const auto version = Installer (paths).installedVersion ("quilon");
        sawOld += version == "1.0.0" ? 1 : 0;
        sawNew += version == "2.0.0" ? 1 : 0;

        if (HasFailure())
            break;
    }

    // Early kills are undone, late ones completed.
    EXPECT_GT (sawOld, 0);
    EXPECT_GT (sawNew, 0);
}

TEST_F (CrashRecoveryTest, AnUninstallKilledAnywhereIsWhollyInstalledOrWhollyGone)
{
    const juce::StringArray arguments { work.getFullPathName(), "uninstall", "quilon" };
    const auto total = changesOf (arguments);
    ASSERT_GT (total, 3);

    int sawKept = 0, sawGone = 0;
    for (long n = 1; n <= total; ++n)
    {
        restore();
        runChild (arguments, n, countFile);
        expectWholeState (n);

        const auto version = Installer (paths).installedVersion ("quilon");
        sawKept += version == "1.0.0" ? 1 : 0;
        sawGone += version.isEmpty() ? 1 : 0;

        if (HasFailure())
            break;
    }

    EXPECT_GT (sawKept, 0);
    EXPECT_GT (sawGone, 0);
}
