/*
 * Puts the installer through damaged registries, a full disk, rival processes, a second file
 * system and leftovers of an earlier run, then reads back the registry, the placed files and the
 * folders around them. Installing and uninstalling return an error text, so success is checked as
 * an empty string. The fixture supplies paths and an installer; a test that needs a folder
 * elsewhere changes paths first and then builds an Installer of its own from them. Tests that
 * depend on a mount or a second device skip themselves where the machine has none to offer.
 */
#include "core/FileSystem.h"
#include "core/SafeFile.h"
#include "support/InstallerFixture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

// What an unlucky user meets: damaged files of ours, a full disk, two hubs at once, and
// folders on different file systems.

namespace
{
/** A small file system of its own, unmounted at the end; needs root. */
struct SmallFileSystem
{
    explicit SmallFileSystem (const juce::File& where, const char* size) : folder (where)
    {
        folder.createDirectory();
        const auto options = juce::String ("size=") + size;
        // A refused mount is not an error here: folder stays an ordinary directory, mounted stays
        // false and the caller can skip.
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
    }

    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    /** Writes zeros until the file system refuses more, leaving about this much free. */
    void fillLeaving (juce::int64 bytes) const
    {
        juce::FileOutputStream filler (folder.getChildFile ("filler"));
        const std::vector<char> block (4096, 0);
        struct statvfs info
        {
        };
        // Free space is measured again before each 4096-byte block, and the flush after it
        // matters: bytes still in the stream's buffer would not show in statvfs, and the loop
        // would overshoot the mark. With 0 it runs until nothing is available.
        while (::statvfs (folder.getFullPathName().toRawUTF8(), &info) == 0
               && static_cast<juce::int64> (info.f_bavail) * static_cast<juce::int64> (info.f_frsize) > bytes
               && filler.write (block.data(), block.size()))
            filler.flush();
    }

    juce::File folder;
    bool mounted = false;
};

/** A registry with many entries, so that rewriting it needs far more room than a journal. */
bool writeBulkyRegistry (const Installer& installer, int entries)
{
    auto registry = installer.readRegistry();
    for (int i = 0; i < entries; ++i)
    {
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("version", "1.0." + juce::String (i));
        entry->setProperty ("paths", juce::Array<juce::var> { juce::var ("/nowhere/product-" + juce::String (i) + ".vst3") });
        registry.getDynamicObject()->setProperty ("bulk-" + juce::String (i), entry.release());
    }
    return installer.writeRegistry (registry);
}

// Uses lstat, so a link is described itself and not its target. The mask drops the file type, and
// the rest is written in hex: 0644 is 420, or 1a4.
juce::String modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return "missing";
    return juce::String::toHexString (static_cast<int> (info.st_mode & 07777));
}
} // namespace

/** The installer over temporary folders, as every test of this file uses it. */
class DurabilityTest : public InstallerFixture
{
};

TEST_F (DurabilityTest, DamagedRegistriesReadAsEmptyAtOnceAndAreReplacedByTheNextInstall)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
    };

    // Reading the device would never end and opening the FIFO would wait for a writer, so a reader
    // that simply opens the path hangs the test. truncate gives the 200 MB file its length without
    // writing the data.
    const Case cases[] = {
        { "endless device", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, true); } },
        { "FIFO with no writer", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "200 MB file", [] (const juce::File& f) { return f.create() && ::truncate (f.getFullPathName().toRawUTF8(), 200 << 20) == 0; } },
        { "binary junk", [] (const juce::File& f) { return f.replaceWithText (juce::String::repeatedString ("\x01{[", 1000)); } },
    };

    const auto package = zip (ZipBuilder().file ("Quilon.vst3/x", "v1"));

    for (const auto& c : cases)
    {
        vlm::removeItem (paths.registry);
        paths.registry.getParentDirectory().createDirectory();
        ASSERT_TRUE (c.make (paths.registry)) << c.name;

        // Damage has to read as an empty object, not as a void var, or getDynamicObject() would be
        // null here.
        EXPECT_EQ (installer.readRegistry().getDynamicObject()->getProperties().size(), 0) << c.name;
        EXPECT_EQ (installer.installedVersion ("quilon"), "") << c.name;

        // From the second case on, Quilon.vst3 is still in place from the round before though the
        // registry no longer names it, and the install has to succeed all the same.
        EXPECT_EQ (installZip ("quilon", "1.0", package, itemsOf ({ { "Quilon.vst3", "vst3" } })), "") << c.name;
        EXPECT_EQ (installer.installedVersion ("quilon"), "1.0") << c.name;
        EXPECT_TRUE (paths.registry.existsAsFile()) << c.name;
    }
}

TEST_F (DurabilityTest, AFullDiskKeepsTheOldRegistryAndTheOldFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root; CI runs as root";

    // Destroyed at the end of the test, before the fixture's tmp, so the file system is unmounted
    // before the folder holding it goes.
    const SmallFileSystem small (tmp.root.getChildFile ("small"), "512k");
    if (! small.mounted)
        GTEST_SKIP() << "this machine refuses to mount a file system here";

    // Only the registry moves to the small disk; the products stay on the ordinary one, so running
    // out of room hits the recording of the install and not the placing of files.
    paths.registry = small.folder.getChildFile ("Hub/installed.json");
    const Installer onSmallDisk (paths);

    const auto v1 = zip (ZipBuilder().file ("Quilon.vst3/x", "v1"), "v1.zip");
    const auto v2 = zip (ZipBuilder().file ("Quilon.vst3/x", "v2"), "v2.zip");
    const auto items = itemsOf ({ { "Quilon.vst3", "vst3" } });
    ASSERT_EQ (onSmallDisk.installFromFile ("quilon", "1.0", v1, vlm::sha256OfFile (v1), items, recorder()), "");
    // A thousand entries hold over 23000 characters in their paths alone, more than the 16384
    // bytes left free below.
    ASSERT_TRUE (writeBulkyRegistry (onSmallDisk, 1000));
    const auto before = paths.registry.loadFileAsString();

    // Room for a journal, not for the registry rewritten.
    small.fillLeaving (16 * 1024);

    // This message belongs to the step that records the install, so the checks after it show that
    // v1 is in place again once that step has failed.
    EXPECT_EQ (onSmallDisk.installFromFile ("quilon", "2.0", v2, vlm::sha256OfFile (v2), items, recorder()), "Impossible d'enregistrer l'installation.");
    EXPECT_EQ (paths.registry.loadFileAsString(), before);
    EXPECT_EQ (onSmallDisk.installedVersion ("quilon"), "1.0");
    EXPECT_EQ (vst3 ("Quilon.vst3/x").loadFileAsString(), "v1");
    EXPECT_FALSE (vst3 ("Quilon.vst3.vlmold").exists());

    // Nothing half-written is left beside the registry, and the journal went with the undo.
    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (paths.registry.getParentDirectory(), true, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().contains (".tmp-") || entry.getFile().hasFileExtension ("journal"))
            left.add (entry.getFile().getFileName());
    EXPECT_EQ (left.joinIntoString (", "), "");

    // The same for any file of ours written whole: false, and the old contents stay.
    const auto cache = small.folder.getChildFile ("catalog.cache.json");
    small.folder.getChildFile ("filler").deleteFile();
    ASSERT_TRUE (vlm::writeFileAtomically (cache, "old"));
    small.fillLeaving (0);
    EXPECT_FALSE (vlm::writeFileAtomically (cache, juce::String::repeatedString ("x", 64 * 1024)));
    EXPECT_EQ (cache.loadFileAsString(), "old");
}

TEST_F (DurabilityTest, TwoHubsInstallingAtOnceLoseNoRegistryEntry)
{
    // Every product has an item of its own in one shared package.
    ZipBuilder builder;
    for (int i = 0; i < 10; ++i)
        builder.file ("A" + juce::String (i) + ".ens", "a").file ("B" + juce::String (i) + ".ens", "b");
    const auto package = zip (builder);

    // Each install is a process of its own, run one after another within a prefix: A and 3 give
    // the id a3 and the item A3.ens:reaktor. A failed start, a wait beyond 60 seconds or a
    // non-zero exit code ends the run with false.
    const auto installAll = [&] (const juce::String& prefix) {
        for (int i = 0; i < 10; ++i)
        {
            juce::ChildProcess child;
            const auto id = prefix.toLowerCase() + juce::String (i);
            const auto item = prefix + juce::String (i) + ".ens:reaktor";
            if (! child.start (juce::StringArray { VLM_INSTALLER_CHILD, tmp.root.getFullPathName(), "install", id, "1.0", package.getFullPathName(), item })
                || ! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
                return false;
        }
        return true;
    };

    for (int round = 0; round < 3; ++round)
    {
        bool aDone = false, bDone = false;
        std::thread a ([&] { aDone = installAll ("A"); });
        std::thread b ([&] { bDone = installAll ("B"); });
        a.join();
        b.join();

        EXPECT_TRUE (aDone && bDone) << "round " << round;
        // Two times ten products; if one process wrote back a registry it had read before the
        // other's change, entries would be missing.
        EXPECT_EQ (installer.readRegistry().getDynamicObject()->getProperties().size(), 20) << "round " << round;

        // Empties the registry again, since the count of 20 holds only from an empty start.
        for (int i = 0; i < 10; ++i)
        {
            ASSERT_EQ (installer.uninstall ("a" + juce::String (i)), "");
            ASSERT_EQ (installer.uninstall ("b" + juce::String (i)), "");
        }
    }
}

TEST_F (DurabilityTest, PlacingAcrossFileSystemsKeepsModesLinksAndTimes)
{
    const TempFolder onOtherDevice (juce::File ("/dev/shm"));
    struct stat shm
    {
    }, here {};
    // On one device a plain rename would do, and the test would say nothing about copying.
    if (::stat ("/dev/shm", &shm) != 0 || ::stat (tmp.root.getFullPathName().toRawUTF8(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system to download to";

    paths.downloads = onOtherDevice.root.getChildFile ("Downloads");
    const Installer acrossDevices (paths);

    // A folder of many presets, which are copied several at a time.
    ZipBuilder builder;
    // Preset i holds i letters, from none to 63, and the modes alternate, so contents or modes
    // mixed up between parallel copies would show.
    for (int i = 0; i < 64; ++i)
        builder.file ("Tessel/presets/" + juce::String (i) + ".preset", juce::String::repeatedString ("p", i), i % 2 == 0 ? 0644 : 0600);
    const auto package = zip (builder.file ("Tessel/bin/tessel", "#!/bin/sh\n", 0755)
                                  .file ("Tessel/share/readme.txt", "read me", 0644)
                                  .link ("Tessel/current", "bin")
                                  .file ("Quilon.ens", "ensemble", 0640));
    ASSERT_EQ (acrossDevices.installFromFile ("tessel", "1.0", package, vlm::sha256OfFile (package), itemsOf ({ { "Tessel", "app" }, { "Quilon.ens", "reaktor" } }), recorder()), "");

    const auto app = paths.apps.getChildFile ("Tessel");
    for (int i = 0; i < 64; ++i)
    {
        const auto preset = app.getChildFile ("presets/" + juce::String (i) + ".preset");
        EXPECT_EQ (preset.loadFileAsString(), juce::String::repeatedString ("p", i)) << i;
        EXPECT_EQ (modeOf (preset), i % 2 == 0 ? "1a4" : "180") << i; // 0644, 0600
    }
    EXPECT_EQ (modeOf (app.getChildFile ("bin/tessel")), "1ed"); // 0755
    EXPECT_EQ (modeOf (app.getChildFile ("share/readme.txt")), "1a4"); // 0644
    EXPECT_EQ (modeOf (paths.reaktor.getChildFile ("Quilon.ens")), "1a0"); // 0640
    EXPECT_TRUE (app.getChildFile ("current").isSymbolicLink());
    // The link is stored as the relative bin, so it has to lead into the placed folder and not
    // back to the download.
    EXPECT_EQ (app.getChildFile ("current").getLinkedTarget(), app.getChildFile ("bin"));
    // A copy that lost its time would carry the present one. The widening to int64 comes before
    // the multiplication, as 1700000000000 does not fit in 32 bits.
    EXPECT_EQ (app.getChildFile ("share/readme.txt").getLastModificationTime().toMilliseconds(), juce::int64 (1700000000) * 1000);
    EXPECT_FALSE (paths.apps.getChildFile ("Tessel.vlmnew").exists());

    juce::StringArray left;
    vlm::listFolder (paths.downloads, left);
    EXPECT_EQ (left.joinIntoString (", "), "");
}

TEST_F (DurabilityTest, LeftoversOfAnEarlierRunAreRemovedByRecoveryButNotAFreshPartialDownload)
{
    paths.downloads.createDirectory();
    const auto oldUnpacking = paths.downloads.getChildFile ("71756c696f6e.unpack-1234");
    // The name is asked of the installer, because recovery has to recognise the file as a download
    // it could resume.
    const auto oldPartial = installer.partialDownloadFor ("quilon", "1.0");
    const auto olderHub = paths.downloads.getChildFile ("quilon-5a5a");
    oldUnpacking.getChildFile ("Quilon.vst3/x").create();
    oldPartial.replaceWithText ("half");
    olderHub.getChildFile ("x").create();

    EXPECT_TRUE (installer.recoverInterrupted());

    EXPECT_FALSE (oldUnpacking.exists());
    EXPECT_TRUE (oldPartial.exists()); // to be resumed
    EXPECT_FALSE (olderHub.exists());
}
