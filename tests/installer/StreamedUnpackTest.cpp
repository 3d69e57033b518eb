/*
 * Runs installs against a server that can stall partway through a package, and looks at the disk
 * while the install waits. Each test builds one zip, a tiny entry and then a 4 MiB one, reads it
 * back and serves it; an install on a second thread is then watched through the folders it makes
 * under the downloads. A test that stalls the server has to release it or cancel the install
 * before joining the thread, or the join waits for bytes that are held back.
 */
#include "support/InstallerFixture.h"

#include <thread>

// A package is unpacked while it downloads: what arrives goes into an unpacking folder at
// once, and leaves it only when the whole package has been verified.

namespace
{
const juce::String streamedUnreadable ("L'archive est illisible.");

/** Text that deflates only by about a quarter, so a package of it takes a while to arrive. */
juce::String noise (size_t size, int seed)
{
    const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    juce::Random random (seed);
    std::string text (size, ' ');
    for (auto& c : text)
        c = alphabet[random.nextInt (64)];
    return text;
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

juce::uint32 read32 (const std::string& bytes, size_t at)
{
    juce::uint32 value = 0;
    // Zip numbers are little-endian, so the highest byte is taken first: 50 4b 01 02 gives
    // 0x02014b50. The four bytes from at must lie inside the string.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<juce::uint8> (bytes[at + static_cast<size_t> (i)]);
    return value;
}
} // namespace

class StreamedUnpackTest : public InstallerFixture
{
protected:
    juce::File package = zip (ZipBuilder().file ("Quilon.vst3/Contents/first.txt", "first").file ("Quilon.vst3/Contents/Quilon.so", noise (4 << 20, 3)));
    std::string bytes = bytesOf (package);
    PackageServer server { bytes };
    const juce::Array<Installer::Item> items = itemsOf ({ { "Quilon.vst3", "vst3" } });

    // Blocks until the install ends, so a test that looks on meanwhile calls it from another
    // thread. An empty result is success; served only gives the announced size.
    juce::String install (const std::string& served, const juce::String& checksum, const std::atomic<bool>& cancel)
    {
        return installer.install ("quilon", "1", server.base() + "/quilon.zip", static_cast<juce::int64> (served.size()), checksum, items, recorder(), cancel);
    }

    /** The first entry as unpacked so far, in whatever unpacking folder holds it. */
    juce::String firstEntryUnpacked() const
    {
        // The folder's name is not known here, so each one directly in the downloads is tried. A
        // file still being written gives a partial text, which the polling tests take as not yet.
        for (const auto& entry : juce::RangedDirectoryIterator (paths.downloads, false, "*", juce::File::findDirectories))
            if (const auto first = entry.getFile().getChildFile ("Quilon.vst3/Contents/first.txt"); first.existsAsFile())
                return first.loadFileAsString();
        return {};
    }

    juce::StringArray unpackingFolders() const
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (paths.downloads, false, "*", juce::File::findDirectories))
            found.add (entry.getFile().getFileName());
        return found;
    }
};

TEST_F (StreamedUnpackTest, EntriesAreUnpackedBeforeTheLastByteArrivesAndPlacedOnlyOnceVerified)
{
    // The 100 bytes held back take in the 22-byte end record and the end of the directory, so both
    // entries' data can arrive while the checksum of the whole cannot be known yet.
    server.holdAt (bytes.size() - 100);
    const std::atomic<bool> never { false };
    juce::String outcome;
    std::thread installing ([&] { outcome = install (bytes, vlm::sha256OfFile (package), never); });

    // EXPECT and not ASSERT while the thread runs: an early return would destroy a joinable
    // std::thread, which ends the whole process.
    EXPECT_TRUE (waitUntil ([this] { return firstEntryUnpacked() == "first"; }, 30000));
    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
    EXPECT_FALSE (paths.registry.exists());

    server.release();
    installing.join();

    EXPECT_EQ (outcome, "");
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/first.txt").loadFileAsString(), "first");
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/Quilon.so").getSize(), juce::int64 (4) << 20);
    EXPECT_EQ (installer.installedVersion ("quilon"), "1");
    EXPECT_TRUE (unpackingFolders().isEmpty());
}

TEST_F (StreamedUnpackTest, AWrongChecksumLeavesWhatWasUnpackedInTheDownloadsAndThenRemovesIt)
{
    const std::atomic<bool> never { false };
    EXPECT_EQ (install (bytes, juce::String::repeatedString ("0", 64), never), "Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé.");

    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
    EXPECT_FALSE (paths.registry.exists());
    EXPECT_TRUE (unpackingFolders().isEmpty());
}

TEST_F (StreamedUnpackTest, ACancelKeepsTheBytesAndTheNextInstallUnpacksFromThemFirst)
{
    server.holdAt (bytes.size() / 2);
    std::atomic<bool> cancel { false };
    juce::String outcome;
    std::thread installing ([&] { outcome = install (bytes, vlm::sha256OfFile (package), cancel); });

    EXPECT_TRUE (waitUntil ([this] { return firstEntryUnpacked() == "first"; }, 30000));
    // The server still holds here, so the install has to notice the flag with no new bytes coming
    // in.
    cancel = true;
    installing.join();

    EXPECT_EQ (outcome, "Annulé.");
    // Only the raw download outlives the cancel, so the next install has to unpack first.txt again
    // from the kept bytes.
    EXPECT_TRUE (unpackingFolders().isEmpty());
    const auto kept = installer.partialDownloadFor ("quilon", "1").getSize();
    EXPECT_GT (kept, 0);

    server.release();
    cancel = false;
    EXPECT_EQ (install (bytes, vlm::sha256OfFile (package), cancel), "");
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/Quilon.so").getSize(), juce::int64 (4) << 20);

    // Only the missing bytes were asked for.
    const auto requests = server.requests();
    ASSERT_GE (requests.size(), 2u);
    EXPECT_EQ (requests.back().range, "bytes=" + std::to_string (kept) + "-");
}

TEST_F (StreamedUnpackTest, ADirectoryThatDiffersFromTheUnpackedEntriesMakesTheArchiveUnreadable)
{
    // The first entry of the directory, as the archive's end record finds it.
    const auto directory = read32 (bytes, bytes.size() - 22 + 16);
    ASSERT_EQ (read32 (bytes, directory), 0x02014b50u);
    const auto nameLength = static_cast<size_t> (static_cast<juce::uint8> (bytes[directory + 28]));

    struct Case
    {
        const char* what;
        size_t offset; // from the entry's start
    };
    // A directory entry has its CRC-32 at 16, its unpacked size at 24 and its name at 46, so a
    // 30-byte name ends at 46 + 30 - 1 = 75.
    const Case cases[] = {
        { "a name no local header has", 46 + nameLength - 1 },
        { "another checksum", 16 },
        { "another size", 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto altered = bytes;
        // One flipped bit keeps the length and layout: a final 't' (0x74) in the name becomes 'u'
        // (0x75).
        altered[directory + c.offset] = static_cast<char> (altered[directory + c.offset] ^ 0x01);
        const PackageServer alteredServer { altered };

        const auto alteredFile = tmp.root.getChildFile ("altered.zip");
        alteredFile.replaceWithData (altered.data(), altered.size());
        const std::atomic<bool> never { false };
        // The checksum passed is the altered file's own, so the download verifies and only the
        // directory can give the archive away.
        EXPECT_EQ (installer.install ("quilon", "1", alteredServer.base() + "/quilon.zip", static_cast<juce::int64> (altered.size()), vlm::sha256OfFile (alteredFile), items, recorder(), never),
                   streamedUnreadable);

        EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
        EXPECT_FALSE (paths.registry.exists());
        EXPECT_TRUE (unpackingFolders().isEmpty());
    }
}
