/*
 * Drives a controller through install, update, verify and repair, and measures from the service's
 * access log how many package bytes each step cost. Every test starts from the signed-in,
 * installed 1.0.0 state that the fixture leaves. A test damages files or creates the flag file,
 * notes the log's length, runs one operation to its end, then adds up only the requests logged
 * after that point. Byte totals show what was transferred, inodes show which files were left in
 * place, and a closing verify checks the content on disk.
 */
#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/SandboxPaths.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

/** An update that downloads only what changed, and a repair that downloads only what is
    damaged, against the real local service: its generated library of 12 stored files of
    2 MiB each, whose version 2 changes the first 3 files and adds one. The service's access
    log says what was fetched. */
class PartialUpdateTest : public ::testing::Test
{
protected:
    static constexpr juce::int64 fileBytes = juce::int64 (2) << 20;

    // Declaration order matters: the paths below are built from this folder and the service is
    // started with them, so the folder must come first. Destruction runs in reverse, so the
    // service goes before the folder holding its log.
    TempFolder tmp;
    juce::File updateFlag = tmp.root.getChildFile ("offer-version-2");
    juce::File accessLog = tmp.root.getChildFile ("access.log");
    vlm::LocalServiceProcess service { { "--generated-library", "12:24", "--generated-update-file", updateFlag.getFullPathName().toStdString(), "--access-log", accessLog.getFullPathName().toStdString() } };
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller;
    juce::File library = sandboxPaths (tmp.root).apps.getChildFile ("Generated Library");

    void SetUp() override
    {
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.baseUrl(), credentials));
        controller->signIn ("demo@velmora.example", "velmora-demo");
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
        controller->install (product());
        ASSERT_TRUE (settle());
        ASSERT_EQ (controller->job (id).message, "");
        ASSERT_EQ (controller->installedVersion (product()), "1.0.0");
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    static constexpr const char* id = "generated-library";

    bool settle() const
    {
        // Both conditions are needed by callers, which read the job's message and the installed
        // version straight afterwards.
        return waitUntil ([this] { return controller->activeTasks.load() == 0 && ! controller->job (id).running; }, 60000);
    }

    Product product() const { return productWithId (*controller, id); }

    juce::String runToTheEnd (const std::function<void()>& start) const
    {
        start();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE (settle());
        return controller->job (id).message;
    }

    juce::File libraryFile (int index) const { return library.getChildFile ("file-" + juce::String (index).paddedLeft ('0', 5) + ".bin"); }

    /** The package requests logged from this line on: (range asked, bytes sent). */
    std::vector<std::pair<juce::String, juce::int64>> packageRequestsFrom (int firstLine) const
    {
        juce::StringArray lines;
        lines.addLines (accessLog.loadFileAsString());
        std::vector<std::pair<juce::String, juce::int64>> requests;
        for (int i = firstLine; i < lines.size(); ++i)
        {
            juce::StringArray fields;
            // Quoted text stays one token even with spaces inside, which keeps the range at index
            // 3 and the byte count at index 4. Manifest requests are left out below, so the sums
            // cover package data only.
            fields.addTokens (lines[i], " ", "\"");
            if (fields.size() >= 5 && fields[1].contains ("/packages/") && ! fields[1].contains ("manifest"))
                requests.emplace_back (fields[3], fields[4].getLargeIntValue());
        }
        return requests;
    }

    // Taken just before an operation, this count is the index of the first line that operation
    // will log, as packageRequestsFrom expects.
    int logLines() const
    {
        juce::StringArray lines;
        lines.addLines (accessLog.loadFileAsString());
        lines.removeEmptyStrings();
        return lines.size();
    }

    // A file replaced by a newly written one normally gets another inode, so an equal number means
    // the original file is still in place.
    static juce::int64 inodeOf (const juce::File& f)
    {
        struct stat info
        {
        };
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<juce::int64> (info.st_ino) : -1;
    }

    static juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }
};

TEST_F (PartialUpdateTest, AnUpdateFetchesOnlyTheChangedEntriesAndLeavesTheRestUntouched)
{
    std::vector<juce::int64> inodes;
    for (int i = 0; i < 12; ++i)
        inodes.push_back (inodeOf (libraryFile (i)));
    const auto unchangedBytes = libraryFile (5).loadFileAsString();

    // The service was given this path at its start; only now does the file exist, so SetUp
    // installed 1.0.0.
    ASSERT_TRUE (updateFlag.create());
    controller->reloadCatalog();
    ASSERT_TRUE (waitUntil ([this] { return product().version == "2.0.0"; }, 30000));

    const auto from = logLines();
    EXPECT_EQ (runToTheEnd ([this] { controller->install (product()); }), "");
    EXPECT_EQ (controller->installedVersion (product()), "2.0.0");

    // Range requests only, adding up to the 4 new entries and the directory, no more.
    const auto requests = packageRequestsFrom (from);
    ASSERT_FALSE (requests.empty());
    juce::int64 received = 0;
    for (const auto& [range, bytes] : requests)
    {
        EXPECT_TRUE (range.startsWith ("bytes=")) << "a request without a range: " << range;
        received += bytes;
    }
    // Four files are 8,388,608 bytes; 2% and 1 MiB of slack bring the limit to 9,604,956. A fifth
    // whole file would make 10,485,760 and fail.
    EXPECT_LE (received, 4 * fileBytes * 102 / 100 + (juce::int64 (1) << 20));
    EXPECT_GE (received, 4 * fileBytes);

    // The unchanged files were neither fetched nor rewritten; the new one is there.
    for (int i = 3; i < 12; ++i)
        EXPECT_EQ (inodeOf (libraryFile (i)), inodes[static_cast<size_t> (i)]) << "file " << i;
    EXPECT_EQ (libraryFile (5).loadFileAsString(), unchangedBytes);
    EXPECT_TRUE (libraryFile (12).existsAsFile());

    // What lies on disk is what version 2 lists, byte for byte.
    EXPECT_EQ (runToTheEnd ([this] { controller->verify (product()); }), u8 ("Tous les fichiers sont intacts."));
}

TEST_F (PartialUpdateTest, ARepairFetchesOnlyTheDamagedEntries)
{
    // One file deleted, one truncated, one with a single byte changed.
    ASSERT_TRUE (libraryFile (4).deleteFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (libraryFile (7).loadFileAsData (bytes));
    ASSERT_TRUE (libraryFile (7).replaceWithData (bytes.getData(), bytes.getSize() / 2));
    ASSERT_TRUE (libraryFile (9).loadFileAsData (bytes));
    static_cast<char*> (bytes.getData())[12345] ^= 0x01;
    ASSERT_TRUE (libraryFile (9).replaceWithData (bytes.getData(), bytes.getSize()));

    EXPECT_EQ (runToTheEnd ([this] { controller->verify (product()); }), u8 ("3 fichiers endommagés ou manquants."));

    // Counted after the verify, so that only the repair's own requests are summed.
    const auto from = logLines();
    EXPECT_EQ (runToTheEnd ([this] { controller->repair (product()); }), u8 ("Réparé."));
    EXPECT_EQ (controller->installedVersion (product()), "1.0.0");

    juce::int64 received = 0;
    for (const auto& [range, sent] : packageRequestsFrom (from))
    {
        EXPECT_TRUE (range.startsWith ("bytes=")) << "a request without a range: " << range;
        received += sent;
    }
    // The limit is 7,465,861 bytes for three files of 2 MiB, below the 8,388,608 that a fourth
    // would bring.
    EXPECT_LE (received, 3 * fileBytes * 102 / 100 + (juce::int64 (1) << 20));

    EXPECT_EQ (runToTheEnd ([this] { controller->verify (product()); }), u8 ("Tous les fichiers sont intacts."));
}
