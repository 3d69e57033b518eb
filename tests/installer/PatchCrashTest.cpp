#include "core/FileSystem.h"
#include "installer/Installer.h"
#include "installer/Sha256.h"
#include "support/CrashSweep.h"
#include "support/PreloadedChild.h"
#include "support/SandboxPaths.h"
#include "support/SyncLog.h"
#include "support/TempFolder.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

// An update that fetches only the changed entries, and a repair that fetches only the damaged
// ones, run in a child process killed just before its N-th change to the file system, for
// every N. After recovery every file must be wholly of one version, the one the registry
// records, with the kept manifest describing exactly what lies there, and nothing made on
// the way left. The packages come from the real local service: its generated library of six
// stored files of 1 MiB, whose version 2 changes the first three and adds a seventh.

class PatchCrashTest : public ::testing::Test
{
protected:
    TempFolder tmp { crashSweepRoot() };
    vlm::LocalServiceProcess service { { "--generated-library", "6:6" } };
    juce::File work = tmp.root.getChildFile ("work"), pristine = tmp.root.getChildFile ("pristine");
    juce::File countFile = tmp.root.getChildFile ("changes");
    Installer::Paths paths = sandboxPaths (work);
    juce::File library = paths.apps.getChildFile ("Generated Library");
    static constexpr const char* id = "generated-library";

    juce::File cached (const juce::String& version, const char* suffix) const
    {
        return juce::File (juce::String (service.dataDir())).getChildFile ("cache/generated-library-linux-" + version + suffix);
    }

    /** The child's arguments for installing this version by patching what is installed. */
    juce::StringArray patchArguments (const juce::String& version) const
    {
        const auto package = cached (version, ".zip"), manifest = cached (version, ".manifest.json");
        const juce::String base (service.baseUrl());
        return { work.getFullPathName(),
                 "patch",
                 id,
                 version,
                 base + "/packages/" + package.getFileName(),
                 juce::String (package.getSize()),
                 vlm::sha256OfFile (package),
                 base + "/packages/" + manifest.getFileName(),
                 juce::String (manifest.getSize()),
                 vlm::sha256OfFile (manifest),
                 "Generated Library:app" };
    }

    /** A version installed, damaged by `harm`, kept as the state every run starts from. */
    void keepStart (const std::function<void()>& harm, const juce::String& version = "1.0.0")
    {
        const Installer installer (paths);
        const auto package = cached (version, ".zip");
        ASSERT_EQ (installer.installFromFile (id, version, package, vlm::sha256OfFile (package), juce::Array<Installer::Item> { Installer::Item { "Generated Library", "app" } }, [] (double, const juce::String&) {}), "");
        harm();
        ASSERT_TRUE (runToSuccess ({ "cp", "-a", work.getFullPathName(), pristine.getFullPathName() }));
    }

    bool restore() const { return work.deleteRecursively() && runToSuccess ({ "cp", "-a", pristine.getFullPathName(), work.getFullPathName() }); }

    int runKilledAt (const juce::StringArray& arguments, long crashAt) const
    {
        return runPreloadedInstallerChild (arguments, VLM_CRASH_SHIM, { "VLM_CRASH_AT=" + std::to_string (crashAt), "VLM_CRASH_COUNT=" + countFile.getFullPathName().toStdString() });
    }

    long changesOf (const juce::StringArray& arguments) const
    {
        countFile.deleteFile();
        if (! restore() || runKilledAt (arguments, 0) != 0)
            return 0;
        return countFile.loadFileAsString().getLargeIntValue();
    }

    /** What is wrong after recovery: files that are not what the recorded version's kept
        manifest says (`allowed` names those that may stay as the start left them), or
        anything the operation made on its way. */
    juce::String problemAfterRecovery (const juce::StringArray& allowed = {}) const
    {
        const Installer installer (paths);
        if (! installer.recoverInterrupted())
            return "recovery could not settle everything";

        juce::StringArray problems;
        const std::atomic<bool> never { false };
        const auto found = installer.deepCheck (id, nullptr, never);
        if (found.outcome != InstalledCheck::Outcome::checked)
            problems.add ("no manifest to check against");
        for (const auto& path : found.missing)
            if (! allowed.contains (path))
                problems.add ("missing: " + path);
        for (const auto& path : found.damaged)
            if (! allowed.contains (path))
                problems.add ("damaged: " + path);

        // Exactly the listed files: none of the other version.
        const auto listed = PackageManifest::fromVar (installer.keptManifest (id));
        const auto onDisk = library.findChildFiles (juce::File::findFiles, true);
        if (listed.has_value() && static_cast<size_t> (onDisk.size()) > listed->entries.size())
            problems.add (juce::String (onDisk.size()) + " files for " + juce::String (listed->entries.size()) + " listed");

        for (const auto& left : operationLeftovers (work, paths.downloads))
            problems.add ("left: " + left);
        return problems.joinIntoString ("; ");
    }

    juce::String installedVersion() const { return Installer (paths).installedVersion (id); }
    juce::File libraryFile (int index) const { return library.getChildFile ("file-" + juce::String (index).paddedLeft ('0', 5) + ".bin"); }

    /** Patches from one version to the other, killed at every change; the versions it ended at. */
    juce::StringArray patchKilledEverywhere (const juce::String& from, const juce::String& to)
    {
        keepStart ([] {}, from);
        const auto arguments = patchArguments (to);
        const auto total = changesOf (arguments);
        EXPECT_GT (total, 5) << "the patch did not run through";
        RecordProperty ("changes", static_cast<int> (total));

        juce::StringArray ended;
        for (long n = 1; n <= total && ! HasFailure(); ++n)
        {
            EXPECT_TRUE (restore());
            runKilledAt (arguments, n);
            EXPECT_EQ (problemAfterRecovery(), juce::String()) << "killed before change " << n;
            ended.addIfNotAlreadyThere (installedVersion());
        }
        return ended;
    }
};

TEST_F (PatchCrashTest, APatchKilledAnywhereIsWhollyOldOrWhollyNew)
{
    const auto ended = patchKilledEverywhere ("1.0.0", "2.0.0");
    EXPECT_TRUE (ended.contains ("1.0.0") && ended.contains ("2.0.0")) << ended.joinIntoString (", ");
}

TEST_F (PatchCrashTest, APatchThatRemovesAFileKilledAnywhereIsWhollyOldOrWhollyNew)
{
    // Back from 2.0.0, whose seventh file 1.0.0 lacks.
    const auto ended = patchKilledEverywhere ("2.0.0", "1.0.0");
    EXPECT_TRUE (ended.contains ("1.0.0") && ended.contains ("2.0.0")) << ended.joinIntoString (", ");
    EXPECT_FALSE (libraryFile (6).exists());
}

TEST_F (PatchCrashTest, ARepairKilledAnywhereLeavesEachFileDamagedOrRepairedAndTheVersionAsItWas)
{
    keepStart ([this] {
        ASSERT_TRUE (libraryFile (1).deleteFile());
        ASSERT_TRUE (libraryFile (4).replaceWithText ("cut short"));
    });
    const juce::StringArray damaged { libraryFile (1).getFullPathName(), libraryFile (4).getFullPathName() };
    const auto arguments = patchArguments ("1.0.0");
    const auto total = changesOf (arguments);
    ASSERT_GT (total, 3) << "the repair did not run through";
    RecordProperty ("changes", static_cast<int> (total));
    EXPECT_EQ (problemAfterRecovery(), juce::String()) << "the whole repair";

    for (long n = 1; n <= total && ! HasFailure(); ++n)
    {
        ASSERT_TRUE (restore());
        runKilledAt (arguments, n);
        EXPECT_EQ (problemAfterRecovery (damaged), juce::String()) << "killed before change " << n;
        EXPECT_EQ (installedVersion(), "1.0.0");
    }
}

TEST_F (PatchCrashTest, APatchFlushesWhatItFetchedBeforePlacingItAndWhatItPlacedBeforeRecordingIt)
{
    // The same flushes as a whole install: a power cut after the renames must not leave torn
    // files where the registry will say the new version lies. Read from the calls a
    // preloaded recorder logs as the child makes them.
    keepStart ([] {});
    ASSERT_TRUE (restore());
    const auto log = tmp.root.getChildFile ("sync.log");
    const auto status = runPreloadedInstallerChild (patchArguments ("2.0.0"), VLM_SYNC_RECORDER, { "VLM_SYNC_LOG=" + log.getFullPathName().toStdString() });
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child ended with status " << status;
    const auto calls = readSyncLog (log);

    const auto indexOf = [&calls] (const std::function<bool (const SyncCall&)>& match, bool last) {
        int found = -1;
        for (size_t i = 0; i < calls.size(); ++i)
            if (match (calls[i]) && (last || found < 0))
                found = static_cast<int> (i);
        return found;
    };
    const auto changed = libraryFile (0).getFullPathName();
    const auto placed = indexOf ([&] (const SyncCall& c) { return c.isRename() && c.path == changed; }, false);
    const auto registry = indexOf ([this] (const SyncCall& c) { return c.isRename() && c.path == paths.registry.getFullPathName(); }, true);
    const auto flushed = indexOf ([this] (const SyncCall& c) { return c.name == "syncfs" && c.succeeded && c.device == deviceOfPath (library); }, false);
    ASSERT_GE (placed, 0) << describeSyncCalls (calls);
    ASSERT_GE (registry, 0) << describeSyncCalls (calls);
    EXPECT_GE (flushed, 0) << describeSyncCalls (calls);
    EXPECT_LT (flushed, placed) << describeSyncCalls (calls);

    // The folder holding the placed files is flushed after they are in place, before the record.
    const auto folder = vlm::realPathOf (library).getFullPathName();
    const auto folderFlushed = indexOf ([&] (const SyncCall& c) { return (c.name == "fsync" || c.name == "fdatasync") && c.succeeded && c.path == folder; }, true);
    EXPECT_GT (folderFlushed, placed) << describeSyncCalls (calls);
    EXPECT_LT (folderFlushed, registry) << describeSyncCalls (calls);
}
