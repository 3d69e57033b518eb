#include "support/InstallerFixture.h"

namespace
{
const juce::String unreadable ("L'archive est illisible.");
} // namespace

/** The installer over temporary folders, as every test of this file uses it. */
class HostileArchiveTest : public InstallerFixture
{
};

TEST_F (HostileArchiveTest, HostileArchivesWriteNothingOutsideTheUnpackingFolder)
{
    struct Case
    {
        const char* name;
        ZipBuilder archive;
    };

    const Case cases[] = {
        { "dot-dot entry", ZipBuilder().file ("Quilon.vst3/x", "ok").file ("../../escaped", "evil") },
        { "absolute entry", ZipBuilder().file ("Quilon.vst3/x", "ok").file (tmp.root.getChildFile ("escaped").getFullPathName(), "evil") },
        { "link out, then a file through it", ZipBuilder().link ("Quilon.vst3", tmp.root.getFullPathName()).file ("Quilon.vst3/escaped", "evil") },
        { "relative link climbing out of its bundle", ZipBuilder().file ("Quilon.vst3/x", "ok").link ("Quilon.vst3/up", "../../..").file ("Quilon.vst3/up/escaped", "evil") },
        { "top-level link", ZipBuilder().link ("Quilon.vst3", "elsewhere").file ("elsewhere/x", "ok") },
        // Each link alone stays inside, but the second climbs out through the first.
        { "link through an earlier link", ZipBuilder().file ("Quilon.vst3/x", "ok").link ("Quilon.vst3/a/s", "..").link ("Quilon.vst3/a/v", "s/../../x") },
        { "link chain to a folder outside", ZipBuilder().file ("Quilon.vst3/x", "ok").link ("Quilon.vst3/a/b/s", "../..").link ("Quilon.vst3/a/b/v", "s/../..") },
    };

    // The hub's own bookkeeping (operation locks beside the registry) is not the package's doing.
    const auto outsideSupport = [this] {
        juce::StringArray files;
        for (const auto& f : filesBelow (tmp.root))
            if (! f.startsWith ("support"))
                files.add (f);
        return files;
    };

    paths.downloads.createDirectory();

    // Unpacked from the file on disk, and as it downloads.
    for (const bool served : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (served ? ", served" : ", from the file"));
            const auto package = zip (c.archive);
            const auto before = outsideSupport();
            const auto items = itemsOf ({ { "Quilon.vst3", "vst3" } });

            EXPECT_EQ (served ? installServed ("quilon", "1", package, items) : installZip ("quilon", "1", package, items), unreadable);

            EXPECT_EQ (outsideSupport().joinIntoString (" "), before.joinIntoString (" "));
            EXPECT_FALSE (tmp.root.getChildFile ("escaped").exists());
            EXPECT_FALSE (paths.registry.exists());
        }
    }
}

TEST_F (HostileArchiveTest, LinksThatStayInsideTheirBundleAreKept)
{
    const auto package = zip (ZipBuilder().file ("Quilon.vst3/Contents/Versions/A/Quilon.so", "binary").link ("Quilon.vst3/Contents/Versions/Current", "A").link ("Quilon.vst3/Contents/Quilon.so", "Versions/Current/Quilon.so"));

    for (const bool served : { false, true })
    {
        SCOPED_TRACE (served ? "served" : "from the file");
        ASSERT_EQ (served ? installServed ("quilon", "1", package, itemsOf ({ { "Quilon.vst3", "vst3" } }))
                          : installZip ("quilon", "1", package, itemsOf ({ { "Quilon.vst3", "vst3" } })),
                   "");

        const auto link = vst3 ("Quilon.vst3/Contents/Quilon.so");
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (link.loadFileAsString(), "binary");
    }
}

TEST_F (HostileArchiveTest, ItemPathsMayFollowLinksInsideThePackageButNeverOut)
{
    // The link stays inside its bundle, so unpacking keeps it, and the item's real path lies
    // inside the unpacking folder.
    const auto package = zip (ZipBuilder().file ("Bundle/Real.vst3/x", "ok").link ("Bundle/Alias", "Real.vst3"));

    EXPECT_EQ (installZip ("quilon", "1", package, itemsOf ({ { "Bundle/Alias/x", "vst3" } })), "");
    EXPECT_EQ (vst3 ("x").loadFileAsString(), "ok");

    // A link whose real path leaves the unpacking folder never passes, even by a crafted path.
    const auto outside = tmp.root.getChildFile ("secret");
    outside.replaceWithText ("do not take");
    const auto crafted = zip (ZipBuilder().file ("B/x", "ok").link ("B/l", "../../../../../../../../" + outside.getFullPathName().substring (1)), "crafted.zip");
    EXPECT_EQ (installZip ("q2", "1", crafted, itemsOf ({ { "B/l", "vst3" } })), unreadable);
    EXPECT_EQ (outside.loadFileAsString(), "do not take");
    EXPECT_FALSE (vst3 ("l").exists());
}

TEST_F (HostileArchiveTest, ZipBombIsStoppedWithDiskUseBounded)
{
    // About 300 KB on the wire, 300 MB once unpacked: past the floor of what a package may expand to.
    const auto bomb = zip (ZipBuilder().zeros ("Quilon.vst3/pad", juce::int64 (300) << 20));
    ASSERT_LT (bomb.getSize(), juce::int64 (1) << 20);

    for (const bool served : { false, true })
    {
        SCOPED_TRACE (served ? "served" : "from the file");
        const auto items = itemsOf ({ { "Quilon.vst3", "vst3" } });
        EXPECT_EQ (served ? installServed ("quilon", "1", bomb, items) : installZip ("quilon", "1", bomb, items), unreadable);
        EXPECT_EQ (filesBelow (paths.downloads).size(), 0); // the partial unpacking went with its folder
        EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
    }
}

TEST_F (HostileArchiveTest, DamagedArchiveIsUnreadable)
{
    const auto notAZip = tmp.root.getChildFile ("junk.zip");
    notAZip.replaceWithText ("PK this is not really an archive");
    EXPECT_EQ (installZip ("quilon", "1", notAZip, itemsOf ({ { "Quilon.vst3", "vst3" } })), unreadable);
    EXPECT_EQ (installServed ("quilon", "1", notAZip, itemsOf ({ { "Quilon.vst3", "vst3" } })), unreadable);
}
