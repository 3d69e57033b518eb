#include "core/FileSystem.h"
#include "installer/DiskLayout.h"
#include "support/InstallerFixture.h"
#include "support/PreloadedChild.h"
#include "support/SyncLog.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

// An install must be on disk before the registry says it happened: every file system that
// received an item is flushed (syncfs) before installed.json is replaced, so that a power cut
// never leaves the registry naming files the disk lost. The order is read from a log that a
// preloaded recorder writes as the installer child makes its calls.

namespace
{
/** The index of the first call that matches, or -1. */
template <typename Match>
int firstIndex (const std::vector<SyncCall>& calls, Match match)
{
    for (size_t i = 0; i < calls.size(); ++i)
        if (match (calls[i]))
            return static_cast<int> (i);
    return -1;
}

/** The index of the last call that matches, or -1. */
template <typename Match>
int lastIndex (const std::vector<SyncCall>& calls, Match match)
{
    for (auto i = calls.size(); i-- > 0;)
        if (match (calls[i]))
            return static_cast<int> (i);
    return -1;
}

/** A tmpfs mounted on a folder for the test's life; needs root. */
struct ScopedTmpfs
{
    explicit ScopedTmpfs (const juce::File& where) : folder (where)
    {
        folder.createDirectory();
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=8m") == 0;
    }

    ~ScopedTmpfs()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::File folder;
    bool mounted = false;
};
} // namespace

class SyncOrderTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    juce::File work = tmp.root.getChildFile ("work");
    Installer::Paths paths = sandboxPaths (work);
    juce::File log = tmp.root.getChildFile ("sync.log");
    juce::File package = tmp.root.getChildFile ("package.zip");

    void SetUp() override
    {
        ASSERT_TRUE (paths.vst3.createDirectory());
        ASSERT_TRUE (paths.reaktor.createDirectory());
        ZipBuilder()
            .file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "plug-in")
            .file ("Quilon.vst3/Contents/Resources/info.txt", "info")
            .file ("Quilon.ens", "ensemble")
            .writeTo (package);
    }

    juce::File bundle() const { return paths.vst3.getChildFile ("Quilon.vst3"); }
    juce::File ensemble() const { return paths.reaktor.getChildFile ("Quilon.ens"); }

    /** Installs the package with the installer child, the recorder preloaded; the calls it
        logged, once the child has succeeded. */
    std::vector<SyncCall> installRecorded()
    {
        const auto status = runPreloadedInstallerChild (
            { work.getFullPathName(), "install", "quilon", "1.0.0", package.getFullPathName(), "Quilon.vst3:vst3", "Quilon.ens:reaktor" },
            VLM_SYNC_RECORDER,
            { "VLM_SYNC_LOG=" + log.getFullPathName().toStdString() });
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the installer child ended with status " << status;

        EXPECT_EQ (Installer (paths).installedVersion ("quilon"), "1.0.0");
        EXPECT_EQ (bundle().getChildFile ("Contents/x86_64-linux/Quilon.so").loadFileAsString(), "plug-in");
        EXPECT_EQ (ensemble().loadFileAsString(), "ensemble");
        return readSyncLog (log);
    }

    /** The rename that replaces the registry with the one recording the install. */
    int registryRename (const std::vector<SyncCall>& calls) const
    {
        const auto registry = paths.registry.getFullPathName();
        return lastIndex (calls, [&] (const SyncCall& c) { return c.isRename() && c.path == registry; });
    }

    static auto syncOf (juce::uint64 device)
    {
        return [device] (const SyncCall& c) { return c.name == "syncfs" && c.succeeded && c.device == device; };
    }
};

TEST_F (SyncOrderTest, TheRecorderSeesTheRegistryWrittenDurably)
{
    const auto calls = installRecorded();
    const auto registry = registryRename (calls);
    ASSERT_GE (registry, 0) << "no rename onto " << paths.registry.getFullPathName() << " in\n"
                            << describeSyncCalls (calls);
    EXPECT_EQ (calls[static_cast<size_t> (registry)].device, deviceOfPath (paths.registry.getParentDirectory()));

    // The new registry's bytes, written beside it, were flushed before it took the old one's place.
    const auto written = paths.registry.getSiblingFile ("." + paths.registry.getFileName()).getFullPathName();
    const auto flushed = lastIndex (calls, [&] (const SyncCall& c) {
        return (c.name == "fsync" || c.name == "fdatasync") && c.succeeded && c.path.startsWith (written);
    });
    EXPECT_GE (flushed, 0) << describeSyncCalls (calls);
    EXPECT_LT (flushed, registry) << describeSyncCalls (calls);
}

TEST_F (SyncOrderTest, TheDestinationsFileSystemIsFlushedBeforeTheRegistryNamesTheInstall)
{
    const auto calls = installRecorded();
    const auto registry = registryRename (calls);
    ASSERT_GE (registry, 0) << "no rename onto " << paths.registry.getFullPathName() << " in\n"
                            << describeSyncCalls (calls);

    for (const auto& destination : { paths.vst3, paths.reaktor })
    {
        SCOPED_TRACE (destination.getFullPathName().toStdString());
        const auto sync = firstIndex (calls, syncOf (deviceOfPath (destination)));
        EXPECT_GE (sync, 0) << "no syncfs on the destination's file system in\n"
                            << describeSyncCalls (calls);
        EXPECT_LT (sync, registry) << describeSyncCalls (calls);
    }
}

TEST_F (SyncOrderTest, ADestinationOnAnotherFileSystemIsFlushedBeforeItsItemIsPlacedAndRecorded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root; CI runs as root";
    const ScopedTmpfs other (paths.vst3);
    if (! other.mounted)
        GTEST_SKIP() << "this machine refuses to mount a file system here";

    const auto device = deviceOfPath (paths.vst3);
    ASSERT_NE (device, deviceOfPath (paths.reaktor));
    ASSERT_NE (device, deviceOfPath (paths.downloads.getParentDirectory().getParentDirectory()));

    const auto calls = installRecorded();
    const auto registry = registryRename (calls);
    ASSERT_GE (registry, 0) << "no rename onto " << paths.registry.getFullPathName() << " in\n"
                            << describeSyncCalls (calls);

    const auto placed = firstIndex (calls, [&] (const SyncCall& c) { return c.isRename() && c.path == bundle().getFullPathName(); });
    ASSERT_GE (placed, 0) << "no rename puts the bundle in place in\n"
                          << describeSyncCalls (calls);
    EXPECT_EQ (calls[static_cast<size_t> (placed)].device, device);
    EXPECT_LT (placed, registry);

    const auto sync = firstIndex (calls, syncOf (device));
    EXPECT_GE (sync, 0) << "no syncfs on the mounted file system in\n"
                        << describeSyncCalls (calls);
    EXPECT_LT (sync, placed) << describeSyncCalls (calls);
    EXPECT_LT (sync, registry) << describeSyncCalls (calls);

    // The destination on the first file system is flushed as well, before the record.
    const auto mainSync = firstIndex (calls, syncOf (deviceOfPath (paths.reaktor)));
    EXPECT_GE (mainSync, 0) << describeSyncCalls (calls);
    EXPECT_LT (mainSync, registry) << describeSyncCalls (calls);
}

TEST_F (SyncOrderTest, TheUnpackedDataIsFlushedBeforeAnyItemIsRenamedIntoPlace)
{
    // Else a power cut after the renames could leave empty or torn files at the items' places
    // while the registry is still to be written, and recovery would take them for placed.
    const auto calls = installRecorded();
    const auto firstPlaced = firstIndex (calls, [&] (const SyncCall& c) {
        return c.isRename() && (c.path == bundle().getFullPathName() || c.path == ensemble().getFullPathName());
    });
    ASSERT_GE (firstPlaced, 0) << describeSyncCalls (calls);

    const auto sync = firstIndex (calls, syncOf (deviceOfPath (paths.downloads)));
    EXPECT_GE (sync, 0) << "no syncfs on the unpacking folder's file system in\n"
                        << describeSyncCalls (calls);
    EXPECT_LT (sync, firstPlaced) << describeSyncCalls (calls);
}

TEST_F (SyncOrderTest, AnUninstallFlushesEachFolderItSetAnItemAsideInBeforeTheRegistryForgetsIt)
{
    // Else a file system that orders names only within a folder could write the registry
    // first, and a power cut would leave items that no entry names.
    installRecorded();
    ASSERT_TRUE (log.deleteFile());
    const auto status = runPreloadedInstallerChild ({ work.getFullPathName(), "uninstall", "quilon" }, VLM_SYNC_RECORDER, { "VLM_SYNC_LOG=" + log.getFullPathName().toStdString() });
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the installer child ended with status " << status;
    ASSERT_EQ (Installer (paths).installedVersion ("quilon"), juce::String());

    const auto calls = readSyncLog (log);
    const auto registry = registryRename (calls);
    ASSERT_GE (registry, 0) << "no rename onto the registry in\n"
                            << describeSyncCalls (calls);

    int setAside = 0;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        if (! calls[i].isRename() || ! calls[i].path.endsWith (".vlmdel"))
            continue;

        ++setAside;
        const auto folder = juce::File (calls[i].path).getParentDirectory();
        const auto folderPath = vlm::realPathOf (folder).getFullPathName();
        const auto device = deviceOfPath (folder);
        EXPECT_LT (static_cast<int> (i), registry) << describeSyncCalls (calls);

        // The folder's own flush makes the rename durable; so does a flush of its whole file system.
        bool flushed = false;
        for (auto j = i + 1; j < static_cast<size_t> (registry) && ! flushed; ++j)
            flushed = calls[j].succeeded
                      && (((calls[j].name == "fsync" || calls[j].name == "fdatasync") && calls[j].path == folderPath)
                          || (calls[j].name == "syncfs" && calls[j].device == device));
        EXPECT_TRUE (flushed) << folder.getFullPathName() << " is not flushed between the rename of call " << i << " and the registry's of call " << registry
                              << " in\n"
                              << describeSyncCalls (calls);
    }
    EXPECT_EQ (setAside, 2) << describeSyncCalls (calls);
}

TEST_F (SyncOrderTest, TheKeptManifestIsDurablyInPlaceBeforeTheRegistryRecordsTheVersion)
{
    // Else a reader, or a power cut, could find a version recorded whose manifest describes
    // another one.
    const auto calls = installRecorded();
    const auto registry = registryRename (calls);
    ASSERT_GE (registry, 0) << describeSyncCalls (calls);

    const auto kept = DiskLayout::keptManifestFor (paths.registry, "quilon");
    ASSERT_TRUE (kept.existsAsFile());
    const auto renamed = lastIndex (calls, [&] (const SyncCall& c) { return c.isRename() && c.path == kept.getFullPathName(); });
    ASSERT_GE (renamed, 0) << "no rename onto " << kept.getFullPathName() << " in\n"
                           << describeSyncCalls (calls);
    EXPECT_LT (renamed, registry) << describeSyncCalls (calls);

    // Its folder's flush makes the rename durable, before the registry's.
    const auto folder = vlm::realPathOf (kept.getParentDirectory()).getFullPathName();
    int flushed = -1;
    for (auto i = static_cast<size_t> (renamed) + 1; i < calls.size() && flushed < 0; ++i)
        if (calls[i].succeeded && (calls[i].name == "fsync" || calls[i].name == "fdatasync") && calls[i].path == folder)
            flushed = static_cast<int> (i);
    EXPECT_GT (flushed, renamed) << describeSyncCalls (calls);
    EXPECT_LT (flushed, registry) << describeSyncCalls (calls);
}
