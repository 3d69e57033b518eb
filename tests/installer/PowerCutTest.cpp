#include "support/QuilonOnDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A kill keeps everything the process wrote; a power cut keeps less. Here the disk keeps its
// changes to names and folders in the order they were made (what a kill just before change N
// leaves), but a file's data only once an fsync or fdatasync of that file, or a syncfs of its
// file system, has covered it: data written after that may come back empty, cut short or with
// zeros in it. An update, a first install and an uninstall are killed before each of their
// changes with the crash shim listing what they wrote and flushed; the files whose data was
// not yet covered are then emptied, halved or half zeroed, all of them or one at a time, as a
// power cut may leave them, and recovery must still make each product wholly its old or
// wholly its new version, with the registry saying which and nothing left over.

namespace powercut
{
/** A file as the disk knows it, whatever its name at the moment. */
struct FileId
{
    juce::uint64 device = 0, inode = 0;

    bool operator<(const FileId& other) const noexcept
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

/** When, between the kill's last change and the kill itself, the power went. Flushes are not
    changes: the kill before change n leaves the disk's names as they were at any moment after
    change n - 1, before the flushes that followed it or after them. */
enum class Moment
{
    justAfterLastChange,
    atKill
};

/** The files the logged calls wrote and no flush covered by that moment. */
std::set<FileId> unflushedFilesOf (const juce::File& log, Moment moment)
{
    std::set<FileId> unflushed, afterLastChange;
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() != 3)
            continue;

        const auto& call = fields[0];
        const FileId file { static_cast<juce::uint64> (fields[1].getLargeIntValue()), static_cast<juce::uint64> (fields[2].getLargeIntValue()) };
        const bool flushOnly = call == "syncfs" || call == "fdatasync" || call == "sync_file_range";

        if (call == "write")
            unflushed.insert (file);
        else if (call == "fsync" || call == "fdatasync" || call == "create") // a new or emptied file has nothing to lose
            unflushed.erase (file);
        else if (call == "syncfs")
            for (auto i = unflushed.begin(); i != unflushed.end();)
                i = i->device == file.device ? unflushed.erase (i) : std::next (i);
        // sync_file_range only starts writeback: it promises nothing.

        if (! flushOnly)
            afterLastChange = unflushed;
    }
    return moment == Moment::atKill ? unflushed : afterLastChange;
}

/** The regular files below the folder that are among these, by path, each once (under one
    of its names, should it have several): the folder is walked without following a link, since
    a link's target is a file of its own. */
juce::Array<juce::File> filesAmong (std::set<FileId> wanted, const juce::File& folder)
{
    juce::Array<juce::File> found;
    if (wanted.empty())
        return found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        struct stat info
        {
        };
        const auto path = entry.getFile().getFullPathName();
        if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
            && wanted.erase ({ static_cast<juce::uint64> (info.st_dev), static_cast<juce::uint64> (info.st_ino) }) != 0)
            found.add (entry.getFile());
    }

    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return found;
}

/** What a power cut did to the files whose data was not yet durable. */
enum class Cut
{
    allEmptied, // each one's data lost: it reads as zero length
    allHalved, // each one torn: only the first half of it kept
    allHoled, // each one torn another way: its length kept, its second half zeros
    oneEmptied // a single one lost, the others whole
};

const char* nameOf (Cut cut)
{
    switch (cut)
    {
        case Cut::allEmptied:
            return "every unflushed file emptied";
        case Cut::allHalved:
            return "every unflushed file cut to its first half";
        case Cut::allHoled:
            return "every unflushed file's second half zeroed";
        case Cut::oneEmptied:
            break;
    }
    return "one unflushed file emptied";
}

bool cutShort (const juce::File& file, juce::int64 keep)
{
    return ::truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (keep)) == 0;
}

/** Zeros the second half in place: the file keeps its inode, as it would on the disk. */
bool zeroSecondHalf (const juce::File& file)
{
    const auto size = file.getSize();
    const auto from = size / 2;
    const std::vector<char> zeros (static_cast<size_t> (size - from), 0);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::pwrite (fd, zeros.data(), zeros.size(), static_cast<off_t> (from)) == static_cast<ssize_t> (zeros.size());
    return ::close (fd) == 0 && done;
}

/** Leaves the files as the cut would have; the one a single loss takes is given by its index. */
bool apply (Cut cut, const juce::Array<juce::File>& files, int single)
{
    bool done = true;
    for (int i = 0; i < files.size(); ++i)
    {
        if (cut == Cut::allHalved)
            done = cutShort (files[i], files[i].getSize() / 2) && done;
        else if (cut == Cut::allHoled)
            done = zeroSecondHalf (files[i]) && done;
        else if (cut == Cut::allEmptied || i == single)
            done = cutShort (files[i], 0) && done;
    }
    return done;
}

/** When the power went, for messages: the run was killed before change n (0: never). */
std::string momentName (long n, Moment moment)
{
    if (moment == Moment::atKill)
        return n > 0 ? "just before change " + std::to_string (n) : std::string ("after the end of the run");
    if (n == 1)
        return "before the first change";
    return (n > 0 ? "just after change " + std::to_string (n - 1) : std::string ("just after the last change")) + ", before the flushes that followed it";
}

/** The paths of the files relative to the folder, for messages. */
juce::String describe (const juce::Array<juce::File>& files, const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (folder));
    return names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ");
}

} // namespace powercut

class PowerCutTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    QuilonOnDisk quilon { tmp.root };
    int statesExplored = 0;

    /** From the starting state, the operation killed just before change n; the files of the
        work folder whose data no flush had covered at that moment. */
    juce::Array<juce::File> unflushedAfterKillAt (const juce::StringArray& arguments, long n, powercut::Moment moment) const
    {
        EXPECT_TRUE (quilon.restore());
        quilon.runKilledAndLogged (arguments, n);
        return powercut::filesAmong (powercut::unflushedFilesOf (quilon.crashLog, moment), quilon.work);
    }

    /** Cuts the files a kill left unflushed, recovers, and checks the end state. */
    void expectRecovered (const juce::Array<juce::File>& files, powercut::Cut cut, int single, long n, powercut::Moment moment, const juce::StringArray& endings)
    {
        ++statesExplored;
        ASSERT_TRUE (powercut::apply (cut, files, single));

        const auto problem = quilon.wholeStateProblem();
        const auto ended = quilon.installedVersion();
        const auto cutFiles = cut == powercut::Cut::oneEmptied ? juce::Array<juce::File> { files[single] } : files;
        EXPECT_EQ (problem, juce::String()) << "power cut " << powercut::momentName (n, moment) << ", " << powercut::nameOf (cut) << ": "
                                            << powercut::describe (cutFiles, quilon.work);
        EXPECT_TRUE (endings.contains (ended)) << "power cut " << powercut::momentName (n, moment) << " ended at \"" << ended << "\"";
    }

    /** Every kill point with every file lost or torn; a few of them with one file lost at a
        time. Each state starts from its own killed run: the journal names items that lie on
        this disk, which a copy of a killed state would not keep. */
    void cutEverywhere (const juce::StringArray& arguments, const juce::StringArray& endings)
    {
        const auto total = quilon.changesOf (arguments);
        ASSERT_GT (total, 3);

        // Killed before each change, then never killed: the cut comes just after the end.
        std::vector<long> points;
        for (long n = 1; n <= total; ++n)
            points.push_back (n);
        points.push_back (0);

        std::vector<long> withSeveral;
        int atRisk = 0;
        for (const auto n : points)
        {
            if (HasFailure())
                break;

            auto files = unflushedAfterKillAt (arguments, n, powercut::Moment::justAfterLastChange);
            if (files.size() > 1)
                withSeveral.push_back (n);

            // Only where flushes followed the last change is the moment of the kill another state.
            const auto atKill = powercut::filesAmong (powercut::unflushedFilesOf (quilon.crashLog, powercut::Moment::atKill), quilon.work);
            const bool flushedSince = atKill != files;

            for (const auto moment : { powercut::Moment::justAfterLastChange, powercut::Moment::atKill })
            {
                if (moment == powercut::Moment::atKill)
                {
                    if (! flushedSince || HasFailure())
                        break;
                    files = unflushedAfterKillAt (arguments, n, moment);
                }

                expectRecovered (files, powercut::Cut::allEmptied, -1, n, moment, endings);
                if (files.isEmpty() || HasFailure())
                    continue; // with nothing at risk, the other cuts leave the same state

                ++atRisk;
                for (const auto torn : { powercut::Cut::allHalved, powercut::Cut::allHoled })
                    if (! HasFailure())
                        expectRecovered (unflushedAfterKillAt (arguments, n, moment), torn, -1, n, moment, endings);
            }
        }

        // The first, a middle and the last of the points where several files were at risk.
        std::set<long> chosen;
        if (! withSeveral.empty() && ! HasFailure())
            chosen = { withSeveral.front(), withSeveral[withSeveral.size() / 2], withSeveral.back() };

        for (const auto n : chosen)
        {
            for (int single = 0; ! HasFailure(); ++single)
            {
                const auto files = unflushedAfterKillAt (arguments, n, powercut::Moment::justAfterLastChange);
                if (single >= files.size())
                    break;
                expectRecovered (files, powercut::Cut::oneEmptied, single, n, powercut::Moment::justAfterLastChange, endings);
            }
        }

        // Writes are logged: somewhere the operation has data not yet flushed.
        EXPECT_GT (atRisk, 0);
        std::cout << "[ PowerCut ] " << statesExplored << " crash states explored over " << total << " kill points" << std::endl;
    }
};

TEST_F (PowerCutTest, AnUpdateCutAnywhereIsWhollyOldOrWhollyNew)
{
    ASSERT_TRUE (quilon.keepStart (true));
    cutEverywhere (quilon.installArguments(), { "1.0.0", "2.0.0" });
}

TEST_F (PowerCutTest, AFirstInstallCutAnywhereIsWhollyThereOrWhollyAbsent)
{
    ASSERT_TRUE (quilon.keepStart (false));
    cutEverywhere (quilon.installArguments(), { "", "2.0.0" });
}

TEST_F (PowerCutTest, AnUninstallCutAnywhereIsWhollyInstalledOrWhollyGone)
{
    ASSERT_TRUE (quilon.keepStart (true));
    cutEverywhere (quilon.uninstallArguments(), { "1.0.0", "" });
}

TEST_F (PowerCutTest, TheLogShowsDataAKillLeftUnflushed)
{
    ASSERT_TRUE (quilon.keepStart (true));
    const auto arguments = quilon.installArguments();
    const auto total = quilon.changesOf (arguments);
    ASSERT_GT (total, 3);

    // The log's own lines are not changes: a logged run makes as many as one without.
    ASSERT_TRUE (quilon.restore());
    quilon.runKilledAndLogged (arguments, 0);
    EXPECT_EQ (quilon.countFile.loadFileAsString().getLargeIntValue(), total);

    // Every line but the flushes that are not changes stands for one change, so the first
    // fsync's number can be told; killed just before it, the update has written something
    // that fsync was to flush.
    juce::StringArray lines;
    lines.addLines (quilon.crashLog.loadFileAsString());
    long changesBefore = 0;
    int firstFsync = -1;
    for (int i = 0; i < lines.size() && firstFsync < 0; ++i)
    {
        if (lines[i].startsWith ("fsync\t"))
            firstFsync = i;
        else if (! lines[i].startsWith ("syncfs\t") && ! lines[i].startsWith ("fdatasync\t") && ! lines[i].startsWith ("sync_file_range\t"))
            ++changesBefore;
    }
    ASSERT_GE (firstFsync, 0) << lines.joinIntoString ("\n");

    const auto files = unflushedAfterKillAt (arguments, changesBefore + 1, powercut::Moment::atKill);
    EXPECT_FALSE (files.isEmpty()) << quilon.crashLog.loadFileAsString();
}
