/*
 * Checks the rules that decide where an installer may put things, and the JSON registry that
 * records what it has put there. The folder tests compare answers about paths, while the registry
 * tests write the file by hand or through writeRegistry() and read it back through the installer's
 * queries. Each test gets its own temporary root, and the registry file doesn't exist until a test
 * makes it.
 */
#include "support/ControllerFixture.h"

#include <gtest/gtest.h>

namespace
{
/** The sandbox's folders, with an Audio Unit folder as macOS has. */
Installer::Paths pathsBelow (const juce::File& root)
{
    auto p = sandboxPaths (root);
    // Set on every platform, so the Audio Unit rules are also exercised where the defaults leave
    // this folder empty, as on Linux.
    p.au = root.getChildFile ("system/components");
    return p;
}
} // namespace

/** An installer over temporary folders, for its folder rules and its registry. */
class RegistryTest : public ::testing::Test
{
protected:
    // Must be declared before the installer, whose initialiser reads tmp.root. Members are
    // destroyed in reverse, so the folder also outlives the installer.
    TempFolder tmp;
    Installer installer { pathsBelow (tmp.root) };
    juce::File file() const { return installer.getPaths().registry; }
};

TEST_F (RegistryTest, SafeRelativePaths)
{
    struct Case
    {
        const char* path;
        bool safe;
    };
    // Read together, the rows want the pieces between slashes to be non-empty and neither "." nor
    // "..". So "a/" fails on the empty piece after its slash, and "a/.." fails although it would
    // not leave the base folder. A backslash is refused even where the system allows it in a name.
    const Case cases[] = {
        { "Quilon.vst3", true },
        { "Plugins/Quilon.vst3", true },
        { "Ensembles/Fenwy.ens", true },
        { "Quilon..vst3", true }, // dots inside a name are part of the name
        { "name..vst3", true },
        { "a..b/c...d", true },
        { "", false },
        { "/etc/passwd", false },
        { "\\server\\share", false },
        { "../outside", false },
        { "a/../../b", false },
        { "a/..", false },
        { "..", false },
        { "a//b", false },
        { "./x", false },
        { "a/./b", false },
        { ".", false },
        { "a/", false },
        { "C:/Windows", false },
        { "a\\b", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Installer::safeRelativePath (c.path), c.safe) << c.path;
}

TEST_F (RegistryTest, DestinationKeysAreExact)
{
    const auto& p = installer.getPaths();

    EXPECT_EQ (installer.destinationFor ("vst3"), p.vst3);
    EXPECT_EQ (installer.destinationFor ("au"), p.au);
    EXPECT_EQ (installer.destinationFor ("app"), p.apps);
    EXPECT_EQ (installer.destinationFor ("reaktor"), p.reaktor);

    // Keys are case-sensitive and are not the field names: "app" is a key, "apps" is not.
    // Downloads and registry are folders and files of the installer's own, never destinations. An
    // unknown key gives an empty File.
    for (auto key : { "VST3", "apps", "", "downloads", "registry" })
        EXPECT_EQ (installer.destinationFor (key), juce::File()) << key;

    // The Reaktor folder is a destination but not an install folder, and the order of the list is
    // part of what is compared.
    EXPECT_EQ (installer.installFolders(), (juce::Array<juce::File> { p.vst3, p.au, p.apps }));

    auto withoutAu = pathsBelow (tmp.root);
    withoutAu.au = juce::File();
    EXPECT_EQ (Installer (withoutAu).installFolders(), (juce::Array<juce::File> { withoutAu.vst3, withoutAu.apps }));
}

TEST_F (RegistryTest, ManagedFolderMembership)
{
    auto withoutAu = pathsBelow (tmp.root);
    withoutAu.au = juce::File(); // an absent destination is skipped, not matched
    const Installer managing (withoutAu);

    struct Case
    {
        juce::File file;
        bool inside;
    };
    // Membership has to follow whole folder names, so "vst3-other" gains nothing from starting
    // with "vst3". The test puts none of these items on disk; the answer comes from the paths.
    const Case cases[] = {
        { withoutAu.vst3.getChildFile ("Quilon.vst3/Contents/x86_64-linux/Quilon.so"), true },
        { withoutAu.vst3.getChildFile ("Quilon.vst3"), true },
        { withoutAu.reaktor.getChildFile ("Fenwy.ens"), true },
        { tmp.root.getChildFile ("system/opt/SomeApp"), true }, // legacy folder
        { tmp.root.getChildFile ("home/.vst3/Old.vst3"), true },
        { withoutAu.vst3, false }, // a folder is not below itself
        { tmp.root.getChildFile ("tmp/Quilon.vst3"), false },
        { tmp.root.getChildFile ("system/vst3-other/Quilon.vst3"), false },
        { juce::File ("/"), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (managing.insideManagedFolders (c.file), c.inside) << c.file.getFullPathName();
}

TEST_F (RegistryTest, DefaultsOnThisSystem)
{
    // These are the real folders of whoever runs the test, so it only compares paths and writes
    // nothing.
    const auto p = Installer::Paths::defaults();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

#if JUCE_LINUX
    EXPECT_EQ (p.vst3, juce::File ("/usr/local/lib/vst3"));
    EXPECT_EQ (p.au, juce::File());
    EXPECT_EQ (p.apps, juce::File ("/opt/Velmora"));
    EXPECT_TRUE (p.downloads.isAChildOf (home));
    EXPECT_EQ (p.registry.getFileName(), "installed.json");
    EXPECT_EQ (p.registry.getParentDirectory().getFullPathName().fromLastOccurrenceOf ("/", false, false), "Hub");
    EXPECT_EQ (p.legacyFolders, (juce::Array<juce::File> { home.getChildFile (".vst3"), home.getChildFile ("Applications"), juce::File ("/opt") }));
#endif
    EXPECT_TRUE (p.reaktor.getFullPathName().endsWith ("Native Instruments/Reaktor 6/Ensembles"));
}

//==============================================================================
TEST_F (RegistryTest, UnreadableContentReadsAsAnEmptyObject)
{
    // The empty string stands for a missing file. Two of the others are valid JSON of the wrong
    // kind, an array and a string, and "{\"a\":" is an object cut short.
    for (auto content : { "", "[1,2,3]", "not json", "\"text\"", "{\"a\":" })
    {
        if (juce::String (content).isEmpty())
            file().deleteFile();
        else
        {
            file().getParentDirectory().createDirectory();
            file().replaceWithText (content);
        }

        const auto registry = installer.readRegistry();
        // Fatal on purpose, since the next line dereferences the object.
        ASSERT_NE (registry.getDynamicObject(), nullptr) << content;
        EXPECT_EQ (registry.getDynamicObject()->getProperties().size(), 0) << content;
        EXPECT_EQ (installer.installedVersion ("quilon"), "") << content;
        EXPECT_EQ (installer.installedFile ("quilon"), juce::File()) << content;
    }
}

TEST_F (RegistryTest, WritesUtf8OverSeveralLinesWithCrLfCreatingItsFolder)
{
    // If the folder were already there, the write below would not show that it gets created.
    ASSERT_FALSE (file().getParentDirectory().exists());

    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("version", "1.2.0");
    entry->setProperty ("paths", juce::Array<juce::var> { juce::var ("/usr/local/lib/vst3/Quilon.vst3"), juce::var (juce::String::fromUTF8 ("/opt/Velmora/Éclat")) });
    auto registry = std::make_unique<juce::DynamicObject>();
    // The var takes over a reference-counted object, so the unique_ptr must release it; otherwise
    // both would delete it.
    registry->setProperty ("quilon", entry.release());

    ASSERT_TRUE (installer.writeRegistry (juce::var (registry.release())));

    juce::MemoryBlock bytes;
    file().loadFileAsData (bytes);
    const auto text = bytes.toString();
    // The UTF-8 mark starts with 0xef. Where char is signed that byte reads as -17 and would never
    // equal 0xef, hence the cast.
    EXPECT_NE (static_cast<unsigned char> (bytes[0]), 0xef); // no byte-order mark
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once every CR LF pair is taken out, a remaining line feed can only be one written without
    // its carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.indexOf ("\"version\"") < text.indexOf ("\"paths\""));

    EXPECT_EQ (installer.installedVersion ("quilon"), "1.2.0");
    // Of the two recorded paths, the first is the one reported.
    EXPECT_EQ (installer.installedFile ("quilon"), juce::File ("/usr/local/lib/vst3/Quilon.vst3"));
    EXPECT_EQ (installer.readRegistry()["quilon"]["paths"][1].toString(), juce::String::fromUTF8 ("/opt/Velmora/Éclat"));
}

TEST_F (RegistryTest, EntryWithoutPathsStillHasItsVersion)
{
    file().getParentDirectory().createDirectory();
    // Version and file are looked up separately, so an entry with no usable path still counts as
    // installed.
    file().replaceWithText (R"({"fenwy":{"version":"2.0","paths":[]},"odd":{"version":"1","paths":["relative/path"]}})");

    EXPECT_EQ (installer.installedVersion ("fenwy"), "2.0");
    EXPECT_EQ (installer.installedFile ("fenwy"), juce::File());
    EXPECT_EQ (installer.installedFile ("odd"), juce::File()); // a relative path names nothing we placed
    EXPECT_EQ (installer.installedVersion (""), "");
}

TEST_F (RegistryTest, UnwritableRegistryReportsFalse)
{
    // A file where the registry's folder should be: the folder cannot be made.
    file().getParentDirectory().getParentDirectory().createDirectory();
    // The grandparent is made first because this blocking file needs a folder to be written in.
    file().getParentDirectory().replaceWithText ("in the way");
    EXPECT_FALSE (installer.writeRegistry (juce::var (new juce::DynamicObject())));
}
