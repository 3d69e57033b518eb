#include "support/InstallerFixture.h"

#include <sys/stat.h>

// The type and mode of an entry, as its central directory gives them, read the same way
// whether the package is installed from disk or unpacked while it downloads. Many writers
// leave the file type out of the mode (Python's ZipFile.writestr gives 0600 and nothing else).

namespace zipmodes
{
const juce::String unreadable ("L'archive est illisible.");
const juce::String bundle ("Modes.vst3");
const juce::String probePath ("Modes.vst3/Contents/probe");

enum class Made
{
    file, // an entry with bytes
    emptyFile, // an entry without bytes and without a "/" at the end of its name
    folder, // an entry named with a "/" at its end
    link // an entry whose bytes are a link's target
};

enum class Expect
{
    file,
    folder,
    link,
    refused
};

struct Case
{
    const char* name;
    Made made;
    int host; // "version made by": 3 for Unix, 0 for MS-DOS
    juce::uint32 attributes;
    Expect expected;
    int mode; // the permission bits the placed file or folder must have
};

/** Names the case in a failure, instead of its bytes. */
inline void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }

constexpr int unix = 3, msDos = 0;
constexpr juce::uint32 dosFolder = 0x10, dosArchived = 0x20;
constexpr juce::uint32 unixMode (juce::uint32 mode) { return mode << 16; }

const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "PermissionsOnly0600", Made::file, unix, unixMode (0600), Expect::file, 0600 },
        { "PermissionsOnly0644", Made::file, unix, unixMode (0644), Expect::file, 0644 },
        { "PermissionsOnly0755", Made::file, unix, unixMode (0755), Expect::file, 0755 },
        { "PermissionsOnlyForAFolderName", Made::folder, unix, unixMode (0750), Expect::folder, 0750 },
        { "RegularFile", Made::file, unix, unixMode (0100644), Expect::file, 0644 },
        { "RegularFile0600", Made::file, unix, unixMode (0100600), Expect::file, 0600 },
        { "Folder", Made::folder, unix, unixMode (040755), Expect::folder, 0755 },
        { "FolderKeepsTheOwnersRights", Made::folder, unix, unixMode (040500), Expect::folder, 0700 },
        { "Link", Made::link, unix, unixMode (0120777), Expect::link, 0 },
        { "LinkNamedAsAFolder", Made::folder, unix, unixMode (0120777), Expect::refused, 0 },
        { "Fifo", Made::file, unix, unixMode (010644), Expect::refused, 0 },
        { "CharacterDevice", Made::file, unix, unixMode (020644), Expect::refused, 0 },
        { "Socket", Made::file, unix, unixMode (0140644), Expect::refused, 0 },
        { "NoModeFolderName", Made::folder, unix, 0, Expect::folder, 0755 },
        { "NoModeDosFolderAttribute", Made::emptyFile, unix, dosFolder, Expect::folder, 0755 },
        { "NoModeFile", Made::file, unix, 0, Expect::file, 0644 },
        { "MsDosFile", Made::file, msDos, dosArchived, Expect::file, 0644 },
        { "MsDosFileHighBitsIgnored", Made::file, msDos, unixMode (0100600) | dosArchived, Expect::file, 0644 },
        { "MsDosFolder", Made::folder, msDos, dosFolder, Expect::folder, 0755 },
        { "MsDosFolderAttributeOnly", Made::emptyFile, msDos, dosFolder, Expect::folder, 0755 },
    };
    return table;
}

/** Imitates a writer that sets the attributes its own way (leaving the type out, or another
    system's): the archive is written with ZipBuilder, then the external attributes (offset 38)
    and the host byte of "version made by" (offset 5) of the probe's central directory header
    are overwritten. */
bool patchCentralHeader (const juce::File& zip, const juce::String& entryName, int host, juce::uint32 attributes)
{
    juce::MemoryBlock bytes;
    if (! zip.loadFileAsData (bytes))
        return false;

    auto* d = static_cast<juce::uint8*> (bytes.getData());
    const auto u16 = [d] (size_t at) { return static_cast<size_t> (d[at] | (d[at + 1] << 8)); };
    int patched = 0;
    for (size_t at = 0; at + 46 <= bytes.getSize(); ++at)
    {
        if (d[at] != 0x50 || d[at + 1] != 0x4b || d[at + 2] != 0x01 || d[at + 3] != 0x02)
            continue;
        const auto nameLength = u16 (at + 28);
        if (at + 46 + nameLength > bytes.getSize() || juce::String::fromUTF8 (reinterpret_cast<const char*> (d + at + 46), static_cast<int> (nameLength)) != entryName)
            continue;
        d[at + 5] = static_cast<juce::uint8> (host);
        for (int i = 0; i < 4; ++i)
            d[at + 38 + static_cast<size_t> (i)] = static_cast<juce::uint8> (attributes >> (8 * i));
        ++patched;
    }
    return patched == 1 && zip.replaceWithData (bytes.getData(), bytes.getSize());
}

int permissionsOf (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int> (info.st_mode & 07777) : -1;
}

std::string octal (int mode) { return juce::String::formatted ("0%o", mode).toStdString(); }

bool isLink (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace zipmodes

class ZipModesTest : public InstallerFixture, public ::testing::WithParamInterface<zipmodes::Case>
{
protected:
    const juce::Array<Installer::Item> items = itemsOf ({ { zipmodes::bundle, "vst3" } });

    juce::File package()
    {
        using zipmodes::Made;
        const auto& c = GetParam();
        ZipBuilder builder;
        builder.file (zipmodes::bundle + "/Contents/plain", "plain bytes\n", 0644);
        auto entryName = zipmodes::probePath;
        switch (c.made)
        {
            case Made::file:
                builder.file (entryName, "probe bytes\n", 0644);
                break;
            case Made::emptyFile:
                builder.file (entryName, "", 0644);
                break;
            case Made::folder:
                entryName << "/";
                builder.folder (entryName, 0755);
                break;
            case Made::link:
                builder.link (entryName, "plain");
                break;
        }
        const auto zip = this->zip (builder);
        EXPECT_TRUE (zipmodes::patchCentralHeader (zip, entryName, c.host, c.attributes));
        return zip;
    }

    void expectPlacedAsTheCaseSays (const juce::String& error) const
    {
        using zipmodes::Expect;
        const auto& c = GetParam();
        const auto probe = paths.vst3.getChildFile (zipmodes::probePath);

        // Whichever way it was unpacked, and however often, no unpacking folder is left over.
        EXPECT_EQ (paths.downloads.getNumberOfChildFiles (juce::File::findDirectories), 0);

        if (c.expected == Expect::refused)
        {
            EXPECT_EQ (error, zipmodes::unreadable);
            EXPECT_FALSE (paths.vst3.getChildFile (zipmodes::bundle).exists());
            return;
        }

        ASSERT_EQ (error, "");
        EXPECT_EQ (paths.vst3.getChildFile (zipmodes::bundle + "/Contents/plain").loadFileAsString(), "plain bytes\n");
        switch (c.expected)
        {
            case Expect::file:
                EXPECT_FALSE (zipmodes::isLink (probe));
                EXPECT_TRUE (probe.existsAsFile());
                EXPECT_EQ (probe.loadFileAsString(), "probe bytes\n");
                break;
            case Expect::folder:
                EXPECT_FALSE (zipmodes::isLink (probe));
                EXPECT_TRUE (probe.isDirectory());
                break;
            case Expect::link:
                EXPECT_TRUE (zipmodes::isLink (probe));
                EXPECT_EQ (probe.getLinkedTarget().getFileName(), "plain");
                break;
            case Expect::refused:
                break;
        }
        if (c.expected != Expect::link)
        {
            EXPECT_EQ (zipmodes::octal (zipmodes::permissionsOf (probe)), zipmodes::octal (c.mode));
        }
    }
};

TEST_P (ZipModesTest, InstalledFromDisk)
{
    const auto zip = package();
    expectPlacedAsTheCaseSays (installZip ("modes", "1.0.0", zip, items));
}

TEST_P (ZipModesTest, InstalledWhileDownloading)
{
    const auto zip = package();
    expectPlacedAsTheCaseSays (installServed ("modes", "1.0.0", zip, items));
}

INSTANTIATE_TEST_SUITE_P (EveryAttribute, ZipModesTest, ::testing::ValuesIn (zipmodes::cases()), [] (const ::testing::TestParamInfo<zipmodes::Case>& param) {
    return std::string (param.param.name);
});
