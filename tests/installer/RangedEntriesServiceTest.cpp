#include "core/UserAgent.h"
#include "installer/AnnouncedManifest.h"
#include "installer/RangedEntries.h"
#include "installer/ZipDirectory.h"
#include "support/TempFolder.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace rangedentriesservice
{
/** The real local service with its generated library of stored files (12 of 2 MiB each),
    which it serves with ranges, If-Range and a strong ETag, and its access log. */
class RangedEntriesServiceTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    const juce::File accessLog = tmp / "access.log";
    const juce::File into = tmp / "into";
    vlm::LocalServiceProcess service { { "--generated-library", "12:24", "--access-log", accessLog.getFullPathName().toStdString() } };
    const juce::File cache = juce::File (juce::String (service.dataDir())).getChildFile ("cache");
    const juce::File package = cache.getChildFile ("generated-library-linux-1.0.0.zip");
    const juce::String address = juce::String (service.baseUrl()) + "/packages/generated-library-linux-1.0.0.zip";

    void SetUp() override { ASSERT_TRUE (into.createDirectory()); }

    /** The package's manifest, as the service wrote it beside the package. */
    PackageManifest manifest() const
    {
        const auto parsed = AnnouncedManifest::parse (cache.getChildFile ("generated-library-linux-1.0.0.manifest.json").loadFileAsString());
        return parsed ? *parsed : PackageManifest();
    }

    /** The access log's lines of the package's answers, once there are at least this many:
        an answer's line is written once the service has sent it, which may be just after the
        client has all of it. */
    juce::StringArray packageLines (int atLeast) const
    {
        juce::StringArray lines;
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        do
        {
            lines.clear();
            for (const auto& line : juce::StringArray::fromLines (accessLog.loadFileAsString()))
                if (line.startsWith ("GET /packages/generated-library-linux-1.0.0.zip "))
                    lines.add (line);
        } while (lines.size() < atLeast && juce::Time::getMillisecondCounter() < until && (juce::Thread::sleep (5), true));
        return lines;
    }

    /** An entry's bytes, read from the package on disk by another reader than ours. */
    juce::MemoryBlock entryBytes (const juce::String& name) const
    {
        juce::ZipFile zip (package);
        juce::MemoryBlock bytes;
        if (const std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (zip.getIndexOfFileName (name))); in != nullptr)
            in->readIntoMemoryBlock (bytes);
        return bytes;
    }
};

TEST_F (RangedEntriesServiceTest, RequestsOnlyTheTailAndTheWantedEntriesRangesAndWritesThemWhole)
{
    const auto listed = manifest();
    ASSERT_EQ (listed.entries.size(), 12u);
    const juce::StringArray wanted { "Generated Library/file-00002.bin", "Generated Library/file-00003.bin", "Generated Library/file-00009.bin" };

    RangedEntries::Request request;
    request.url = address;
    request.packageSize = package.getSize();
    request.manifest = &listed;
    request.wanted = wanted;
    request.into = into;
    std::atomic<bool> cancel { false };
    const auto result = RangedEntries::fetch (request, nullptr, cancel);
    ASSERT_EQ (result.outcome, RangedEntries::Outcome::fetched);

    for (const auto& name : wanted)
    {
        SCOPED_TRACE (name);
        const auto written = into.getChildFile (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (written.loadFileAsData (bytes));
        EXPECT_EQ (bytes.getSize(), size_t (2) << 20);
        EXPECT_TRUE (bytes == entryBytes (name));
        struct stat info
        {
        };
        ASSERT_EQ (::stat (written.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (static_cast<int> (info.st_mode & 07777), 0644);
    }
    EXPECT_EQ (into.getChildFile ("Generated Library").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 3);
    EXPECT_EQ (into.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // The tail, then the two neighbours in one range and the far one in another, nothing else.
    vlm::ZipDirectory directory;
    ASSERT_TRUE (directory.read (package));
    const auto& entries = directory.entries();
    const auto headerOf = [&entries] (int index) { return entries.at ("Generated Library/file-" + juce::String (index).paddedLeft ('0', 5) + ".bin").localHeaderOffset; };
    const auto size = package.getSize();
    const auto range = [] (juce::int64 first, juce::int64 end) { return "bytes=" + juce::String (first) + "-" + juce::String (end - 1); };

    const auto lines = packageLines (3);
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("GET /packages/generated-library-linux-1.0.0.zip 206 " + range (size - vlm::ZipDirectory::tailBytes, size) + " ")) << lines[0];
    juce::StringArray entryRanges;
    juce::int64 bytesSent = 0;
    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line, " ", "\"");
        EXPECT_EQ (fields[2], "206") << line;
        EXPECT_TRUE (line.endsWith ("\"" + vlm::userAgent() + "\"")) << line;
        bytesSent += fields[4].getLargeIntValue();
        if (line != lines[0])
            entryRanges.add (fields[3]);
    }
    juce::StringArray expected (range (headerOf (2), headerOf (4)), range (headerOf (9), headerOf (10)));
    entryRanges.sort (false);
    expected.sort (false);
    EXPECT_EQ (entryRanges.joinIntoString (" "), expected.joinIntoString (" "));
    EXPECT_EQ (bytesSent, result.bytesReceived);
    EXPECT_LT (result.bytesReceived, size / 2);
}

TEST_F (RangedEntriesServiceTest, APackageReplacedMidwayIsAnsweredWholeAndRefused)
{
    const auto listed = manifest();
    RangedEntries::Request request;
    request.url = address;
    request.packageSize = package.getSize();
    request.manifest = &listed;
    request.wanted = { "Generated Library/file-00001.bin" };
    request.into = into;

    // Once the tail is in, the package is republished under the same name (same bytes, new
    // file): its ETag changes, so the entry's range is answered with the whole package.
    std::atomic<bool> cancel { false };
    bool replaced = false;
    const auto result = RangedEntries::fetch (
        request,
        [&] (juce::int64 received, juce::int64) {
        if (! replaced && received >= juce::jmin (request.packageSize, vlm::ZipDirectory::tailBytes))
        {
            replaced = true;
            const auto copy = package.getSiblingFile ("replacement.zip");
            package.copyFileTo (copy);
            copy.moveFileTo (package);
        }
        },
        cancel);
    ASSERT_TRUE (replaced);
    EXPECT_EQ (result.outcome, RangedEntries::Outcome::packageChanged);
    EXPECT_FALSE (into.getChildFile ("Generated Library/file-00001.bin").exists());

    const auto lines = packageLines (2);
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[1].startsWith ("GET /packages/generated-library-linux-1.0.0.zip 200 ")) << lines[1];
}
} // namespace rangedentriesservice
