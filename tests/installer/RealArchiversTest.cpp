#include "installer/UnpackedTree.h"
#include "installer/ZipStreamReader.h"
#include "support/ArchiverPackages.h"
#include "support/InstallerFixture.h"
#include "support/PackageServer.h"

#include <clocale>
#include <cstring>
#include <sys/stat.h>
#include <thread>

// Packages as the people who make them really write them: with Info-ZIP, 7-Zip, bsdtar and
// Python, stored and deflated, seekable or written to a pipe (sizes after the data), with
// 64-bit records. Each holds one bundle with a non-ASCII name, an empty folder, an
// executable, a zero-length file and a large binary file, and must install whole from disk
// and while downloading, with the process in the C locale.

namespace
{
const juce::String productId = "preset";
const juce::String version = "2.5.0";

juce::Array<Installer::Item> bundleItems() { return itemsOf ({ { archivers::bundleName(), "vst3" } }); }

bool isExecutable (const juce::File& f)
{
    struct stat info
    {
    };
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

int permissionsOf (const juce::File& f)
{
    struct stat info
    {
    };
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int> (info.st_mode & 07777) : -1;
}

/** Every path below the bundle: its files, their folders, the empty folder. */
juce::StringArray expectedEntries()
{
    juce::StringArray entries;
    const auto addWithFolders = [&entries] (juce::String path) {
        for (;;)
        {
            entries.addIfNotAlreadyThere (path);
            if (! path.containsChar ('/'))
                return;
            path = path.upToLastOccurrenceOf ("/", false, false);
        }
    };
    for (const auto& f : archivers::bundleFiles())
        addWithFolders (f.path);
    addWithFolders (archivers::emptyFolder());
    entries.sort (false);
    return entries;
}

/** Puts the process in the C locale for the test's life, whatever it was in before. */
class ScopedCLocale
{
public:
    ScopedCLocale() : previous (std::setlocale (LC_ALL, nullptr)) { std::setlocale (LC_ALL, "C"); }
    ~ScopedCLocale() { std::setlocale (LC_ALL, previous.c_str()); }

private:
    std::string previous;
};
/** Compares without handing memcmp the null data of an empty block, as MemoryBlock's own == does. */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace

/** One archiver form per instance of the tests for every form: the package is made by the
    real archiver at run time. A test of one chosen form (not parameterised) packs its own. */
class RealArchiversTest : public InstallerFixture, public ::testing::WithParamInterface<size_t>
{
protected:
    ScopedCLocale cLocale;
    archivers::Form form {};
    juce::File source = tmp.root.getChildFile ("source");
    juce::File package = tmp.root.getChildFile ("package.zip");
    juce::MemoryBlock packageBytes;

    static bool isForEveryForm() { return ::testing::UnitTest::GetInstance()->current_test_info()->value_param() != nullptr; }

    void SetUp() override
    {
        if (! isForEveryForm())
            return;

        form = archivers::forms()[GetParam()];
        ASSERT_STREQ (std::setlocale (LC_CTYPE, nullptr), "C");
        ASSERT_EQ (archivers::writeBundle (source), "");
        ASSERT_EQ (archivers::pack (form, source, package), "");
        ASSERT_TRUE (package.loadFileAsData (packageBytes));

        // The package really is of the form it stands for.
        const auto facts = archivers::factsOf (packageBytes);
        EXPECT_EQ (facts.entries, expectedEntries().size() + 1);
        EXPECT_EQ (facts.deflated, form.deflated);
        EXPECT_EQ (facts.descriptor, form.descriptor);
        EXPECT_EQ (facts.untypedModes, form.untypedModes);
        if (form.storedWithDescriptor)
        {
            EXPECT_TRUE (facts.storedWithDescriptor) << "no stored entry with its size after its data";
        }
        if (form.zip64)
        {
            EXPECT_TRUE (facts.zip64) << "no 64-bit records";
        }
    }

    /** The bundle is in the plug-in folder exactly as packed, and the registry says so. */
    void expectInstalledWhole() const
    {
        const auto bundle = paths.vst3.getChildFile (archivers::bundleName());
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        EXPECT_EQ (filesBelow (bundle), expectedEntries());

        for (const auto& f : archivers::bundleFiles())
        {
            SCOPED_TRACE (f.path.toStdString());
            const auto file = bundle.getChildFile (f.path);
            juce::MemoryBlock placed;
            ASSERT_TRUE (file.existsAsFile());
            ASSERT_TRUE (file.loadFileAsData (placed));
            EXPECT_EQ (placed.getSize(), f.bytes.getSize());
            EXPECT_TRUE (sameBytes (placed, f.bytes));
            EXPECT_EQ (isExecutable (file), f.executable);
            if (form.untypedModes)
            {
                // Exactly the bits the archive gave, without a file type: 0600 for a file given
                // as a name and its bytes.
                EXPECT_EQ (permissionsOf (file), f.executable ? 0755 : 0600);
            }
        }

        const auto empty = bundle.getChildFile (archivers::emptyFolder());
        EXPECT_TRUE (empty.isDirectory());
        EXPECT_EQ (empty.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        EXPECT_EQ (installer.installedVersion (productId), version);
        EXPECT_EQ (installer.installedFile (productId), bundle);
    }
};

TEST_P (RealArchiversTest, InstallWholeFromDiskInTheCLocale)
{
    EXPECT_EQ (installer.installFromFile (productId, version, package, vlm::sha256OfFile (package), bundleItems(), recorder()), "");
    expectInstalledWhole();
}

TEST_P (RealArchiversTest, InstallWholeWhileDownloadingInTheCLocale)
{
    const PackageServer server (std::string (static_cast<const char*> (packageBytes.getData()), packageBytes.getSize()));
    const std::atomic<bool> never { false };
    EXPECT_EQ (installer.install (productId,
                                  version,
                                  server.base() + "/packages/preset-2.5.0.zip",
                                  static_cast<juce::int64> (packageBytes.getSize()),
                                  vlm::sha256OfFile (package),
                                  bundleItems(),
                                  recorder(),
                                  never),
               "");
    expectInstalledWhole();
    EXPECT_FALSE (installer.partialDownloadFor (productId, version).exists());
}

TEST_P (RealArchiversTest, AreReadInOrderUnlessAStoredEntrySizeFollowsItsData)
{
    // What the stream makes of the package by itself; the central directory is not read.
    const auto folder = tmp.root.getChildFile ("unpacked");
    ASSERT_TRUE (folder.createDirectory());
    vlm::UnpackedTree tree (folder, juce::int64 (1) << 30, nullptr);
    size_t at = 0;
    vlm::ZipStreamReader reader ([&] (void* buffer, int size) {
        const auto n = juce::jmin (static_cast<size_t> (size), packageBytes.getSize() - at);
        std::memcpy (buffer, static_cast<const char*> (packageBytes.getData()) + at, n);
        at += n;
        return static_cast<int> (n);
    });

    const auto outcome = reader.unpackInto (tree);
    EXPECT_EQ (outcome, form.storedWithDescriptor ? vlm::ZipStreamReader::Outcome::cannotStream : vlm::ZipStreamReader::Outcome::unpacked);
    if (outcome == vlm::ZipStreamReader::Outcome::unpacked)
    {
        EXPECT_EQ (tree.entries().size(), expectedEntries().size() + 1); // and the bundle's own folder
    }
}

INSTANTIATE_TEST_SUITE_P (EveryForm,
                          RealArchiversTest,
                          ::testing::Range<size_t> (0, archivers::forms().size()),
                          [] (const ::testing::TestParamInfo<size_t>& param) {
    juce::String name;
    for (auto c : juce::String (archivers::forms()[param.param].name))
        name << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "_");
    return name.toStdString();
});

/** A package that cannot be read in order as it arrives: Info-ZIP writing to a pipe stores
    the large file with its size only after its data, so nothing tells where that entry ends
    until the central directory at the end has come. */
TEST_F (RealArchiversTest, InstallsWholeOnceTheDownloadHasEnded)
{
    // The fixture's source and package, packed here in the one form this test is about.
    ASSERT_EQ (archivers::writeBundle (source), "");
    ASSERT_EQ (archivers::pack (archivers::formNamed ("Info-ZIP stored to a pipe"), source, package), "");

    // zipinfo, independently of our own reading, shows a stored entry with a data descriptor.
    const auto zipinfo = archivers::findProgram ({ "zipinfo" });
    ASSERT_TRUE (zipinfo.isNotEmpty()) << "zipinfo is missing: install the Debian package unzip (scripts/setup does)";
    juce::ChildProcess info;
    ASSERT_TRUE (info.start (juce::StringArray { zipinfo, "-v", package.getFullPathName() }));
    const auto report = info.readAllProcessOutput();
    juce::StringArray storedWithDescriptor;
    for (auto at = report.indexOf ("Central directory entry"); at >= 0;)
    {
        const auto next = report.indexOf (at + 1, "Central directory entry");
        const auto lines = juce::StringArray::fromLines (next < 0 ? report.substring (at) : report.substring (at, next));
        const auto said = [&lines] (const char* field, const char* value) {
            for (const auto& line : lines)
                if (line.trim().startsWith (field) && line.trim().endsWith (value))
                    return true;
            return false;
        };
        if (said ("compression method:", "none (stored)") && said ("extended local header:", "yes"))
            storedWithDescriptor.add (lines.joinIntoString ("\n"));
        at = next;
    }
    ASSERT_TRUE (storedWithDescriptor.joinIntoString (" ").contains ("data.bin")) << report;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (package.loadFileAsData (bytes));
    const PackageServer server (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    const std::atomic<bool> never { false };
    ASSERT_EQ (installer.install (productId, version, server.base() + "/package.zip", static_cast<juce::int64> (bytes.getSize()), vlm::sha256OfFile (package), bundleItems(), recorder(), never), "");

    const auto bundle = paths.vst3.getChildFile (archivers::bundleName());
    EXPECT_EQ (filesBelow (bundle), expectedEntries());
    for (const auto& f : archivers::bundleFiles())
    {
        SCOPED_TRACE (f.path.toStdString());
        juce::MemoryBlock placed;
        ASSERT_TRUE (bundle.getChildFile (f.path).loadFileAsData (placed));
        EXPECT_TRUE (sameBytes (placed, f.bytes));
        EXPECT_EQ (isExecutable (bundle.getChildFile (f.path)), f.executable);
    }
    EXPECT_EQ (installer.installedVersion (productId), version);

    // The package came over the network once: no byte was fetched a second time.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    const auto allAnswered = [&server] {
        for (const auto& r : server.requests())
            if (! r.answered)
                return false;
        return true;
    };
    while (! allAnswered() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();
    size_t sent = 0;
    for (const auto& r : server.requests())
        sent += r.sent;
    EXPECT_EQ (sent, bytes.getSize());
}
