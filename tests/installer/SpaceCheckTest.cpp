#include "installer/SpaceCheck.h"
#include "core/FileSystem.h"
#include "support/InstallerFixture.h"

#include <map>

// Room on every file system an install writes to, asked before its first byte.

namespace
{
juce::String spaceCheckUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::uint64 deviceHolding (const juce::File& path) { return vlm::stampOf (vlm::nearestFolder (path)).device; }

/** A package of a few kilobytes, as the server hands it out. */
std::string spaceCheckPackage (const juce::File& zipFile)
{
    ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", juce::String::repeatedString ("plug-in ", 512)).writeTo (zipFile);
    juce::MemoryBlock bytes;
    zipFile.loadFileAsData (bytes);
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}
} // namespace

class SpaceCheckTest : public InstallerFixture
{
protected:
    // A stand-in for statvfs: what each file system has free is the test's to say, and every
    // question is counted. (The real query is used in the tmpfs test below.)
    std::map<juce::uint64, juce::int64> freeOn;
    std::map<juce::uint64, int> asked;

    SpaceCheck::FreeSpace standIn()
    {
        return [this] (const juce::File& folder) {
            const auto device = deviceHolding (folder);
            ++asked[device];
            const auto found = freeOn.find (device);
            return found != freeOn.end() ? found->second : juce::int64 (1) << 50;
        };
    }

    /** A folder on another file system than the temporary folder, or an empty File. */
    static juce::File otherFileSystem()
    {
        const juce::File shm ("/dev/shm");
        return shm.isDirectory() && deviceHolding (shm) != deviceHolding (juce::File::getSpecialLocation (juce::File::tempDirectory)) ? shm : juce::File();
    }
};

TEST_F (SpaceCheckTest, EachFileSystemIsAskedOnceForWhatItWillHold)
{
    const auto elsewhere = otherFileSystem();
    if (elsewhere == juce::File())
        GTEST_SKIP() << "no second file system to place items on";

    const TempFolder away (elsewhere);
    const auto work = paths.downloads;
    ASSERT_TRUE (vlm::ensureFolder (work));
    const auto here = deviceHolding (work), there = deviceHolding (away.root);

    // Two destinations on the work folder's file system (one not made yet), two on another.
    const juce::Array<juce::File> destinations { paths.vst3, paths.reaktor, away.root.getChildFile ("vst3"), away.root.getChildFile ("apps") };
    constexpr juce::int64 left = 3'000'000, installed = 5'000'000;

    struct Case
    {
        const char* name;
        juce::int64 freeHere, freeThere, installedSize;
        bool shortHere, shortThere;
    };
    const Case cases[] = {
        { "room everywhere", left + installed, installed, installed, false, false },
        { "the work folder holds the rest of the package and all it unpacks to", left + installed - 1, installed, installed, true, false },
        { "another file system holds a copy of the whole product", left + installed, installed - 1, installed, false, true },
        { "without an installed size only the download counts", left, 0, 0, false, false },
        { "the download alone may not fit", left - 1, 0, 0, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freeOn = { { here, c.freeHere }, { there, c.freeThere } };
        asked.clear();

        const auto outcome = SpaceCheck (standIn()).check (work, destinations, left, c.installedSize);

        if (c.shortHere)
            EXPECT_EQ (outcome, SpaceCheck::shortfallMessage (SpaceCheck::mountPointOf (work), left + c.installedSize, c.freeHere));
        else if (c.shortThere)
            EXPECT_EQ (outcome, SpaceCheck::shortfallMessage (SpaceCheck::mountPointOf (away.root), c.installedSize, c.freeThere));
        else
            EXPECT_EQ (outcome, "");

        EXPECT_EQ (asked[here], 1);
        EXPECT_EQ (asked[there], c.installedSize > 0 && ! c.shortHere ? 1 : 0); // nothing to hold there, nothing asked
    }
}

TEST_F (SpaceCheckTest, TheMessageNamesTheMountPointAndBothSizes)
{
    EXPECT_EQ (SpaceCheck::shortfallMessage (juce::File ("/home"), 2'300'000'000, 1'100'000'000),
               spaceCheckUtf8 ("Espace insuffisant sur « /home » : il faut 2,3 Go, 1,1 Go libres."));

    // The mount point of a folder is its highest ancestor on the same device.
    const auto point = SpaceCheck::mountPointOf (tmp.root);
    EXPECT_TRUE (tmp.root == point || tmp.root.isAChildOf (point));
    EXPECT_EQ (deviceHolding (point), deviceHolding (tmp.root));
    EXPECT_TRUE (point.isRoot() || deviceHolding (point.getParentDirectory()) != deviceHolding (point));

    if (const auto elsewhere = otherFileSystem(); elsewhere != juce::File())
    {
        const TempFolder away (elsewhere);
        EXPECT_EQ (SpaceCheck::mountPointOf (away.root), SpaceCheck::mountPointOf (elsewhere));
        EXPECT_NE (SpaceCheck::mountPointOf (away.root), point);
    }
}

TEST_F (SpaceCheckTest, AShortFileSystemStopsTheInstallBeforeItsFirstByteAndAKeptPartialCountsAsDone)
{
    const auto bytes = spaceCheckPackage (tmp.root.getChildFile ("quilon.zip"));
    const auto size = static_cast<juce::int64> (bytes.size());
    const auto sum = vlm::sha256OfFile (tmp.root.getChildFile ("quilon.zip"));
    const PackageServer server (bytes);
    constexpr juce::int64 installed = 40'000;

    const Installer checked (paths, nullptr, nullptr, standIn());
    const std::atomic<bool> never { false };
    const auto install = [&] {
        return checked.install ("quilon", "1.0", server.base() + "/quilon.zip", size, sum, itemsOf ({ { "Quilon.vst3", "vst3" } }), recorder(), never, installed);
    };

    ASSERT_TRUE (vlm::ensureFolder (paths.downloads));
    const auto device = deviceHolding (paths.downloads);

    // One byte short of the package and the installed product: nothing is asked of the server.
    freeOn = { { device, size + installed - 1 } };
    EXPECT_EQ (install(), SpaceCheck::shortfallMessage (SpaceCheck::mountPointOf (paths.downloads), size + installed, size + installed - 1));
    EXPECT_TRUE (server.requests().empty());
    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());

    // With half the package kept from a cut download, half of it is still to come.
    const auto partial = checked.partialDownloadFor ("quilon", "1.0");
    const auto kept = bytes.size() / 2;
    ASSERT_TRUE (partial.replaceWithData (bytes.data(), kept));
    freeOn = { { device, size - static_cast<juce::int64> (kept) + installed } };
    EXPECT_EQ (install(), "");
    ASSERT_EQ (server.requests().size(), 1u);
    EXPECT_EQ (server.requests().front().range, "bytes=" + std::to_string (kept) + "-");
    EXPECT_TRUE (vst3 ("Quilon.vst3").exists());
}

TEST_F (SpaceCheckTest, ASmallTmpfsDestinationIsNamedAndNothingIsDownloaded)
{
    // A real file system of one megabyte, mounted over the plug-in folder in a mount namespace
    // of the installer child's own, and the real free-space query.
    const auto unshare = juce::File ("/usr/bin/unshare");
    if (! unshare.existsAsFile())
        GTEST_SKIP() << "no unshare to make a mount namespace with";

    const auto bytes = spaceCheckPackage (tmp.root.getChildFile ("quilon.zip"));
    const auto sum = vlm::sha256OfFile (tmp.root.getChildFile ("quilon.zip"));
    const PackageServer server (bytes);
    ASSERT_TRUE (vlm::ensureFolder (paths.vst3));

    juce::ChildProcess child;
    const juce::StringArray command { unshare.getFullPathName(),
                                      "-rm",
                                      "/bin/sh",
                                      "-c",
                                      "mount -t tmpfs -o size=1m tmpfs \"$0\" || exit 99; exec \"$@\"",
                                      paths.vst3.getFullPathName(),
                                      VLM_INSTALLER_CHILD,
                                      tmp.root.getFullPathName(),
                                      "download-sized",
                                      "quilon",
                                      "1.0",
                                      server.base() + "/quilon.zip",
                                      juce::String (bytes.size()),
                                      "3000000",
                                      sum,
                                      "Quilon.vst3:vst3" };
    ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
    const auto said = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (30000));
    if (child.getExitCode() == 99 || (child.getExitCode() == 1 && said.contains ("unshare")))
        GTEST_SKIP() << "no mount namespace here: " << said;

    EXPECT_EQ (child.getExitCode(), 1u);
    EXPECT_EQ (said.trim(), spaceCheckUtf8 ("Espace insuffisant sur « ") + paths.vst3.getFullPathName() + spaceCheckUtf8 (" » : il faut 3 Mo, 1 Mo libres."));
    EXPECT_TRUE (server.requests().empty());
    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
    EXPECT_FALSE (installer.partialDownloadFor ("quilon", "1.0").exists());
}
