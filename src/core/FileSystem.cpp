/*
 * Copies, moves, removes, flushes and identifies files through direct POSIX calls, reporting
 * failure through return values. A move tries a plain rename first; across file systems it copies
 * the tree to a sibling of the destination, flushes that file system, renames the copy into place
 * and then removes the source, so the final name never stands for a half-written item. The tree
 * copy walks folders recursively and hands each folder's regular files to a batch copier that may
 * use a second thread. Most checks look at a symbolic link itself rather than its target.
 */
#include "core/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vlm
{
namespace
{
    // The pointer belongs to the File's own path string, so it is valid only while that File lives
    // unchanged: pass a named File, not a temporary.
    const char* raw (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

    // Sets access and modification time, in that order; on a symbolic link it changes the link's
    // own times, not its target's.
    bool copyTimes (const juce::File& to, const struct stat& from)
    {
        const struct timespec times[2] = { from.st_atim, from.st_mtim };
        return ::utimensat (AT_FDCWD, raw (to), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    /** Copies the bytes in the kernel where it can, through a buffer where it cannot. */
    bool copyBytes (int in, int out, const struct stat& info)
    {
        for (off_t left = info.st_size; left > 0;)
        {
            // The null offset makes sendfile advance the input's own position, so each round
            // continues where the last one stopped.
            const auto sent = ::sendfile (out, in, nullptr, static_cast<size_t> (left));
            if (sent < 0 && errno == EINTR)
                continue;
            // Falling back is allowed only while nothing has been sent; later, the same errors
            // mean a real failure.
            if (sent < 0 && (errno == EINVAL || errno == ENOSYS) && left == info.st_size)
                break;
            // Zero with bytes still expected means the source shrank during the copy, which counts
            // as failure.
            if (sent <= 0)
                return false;
            left -= sent;
            if (left == 0)
                return true;
        }

        // An empty source also arrives here, skipping the loop above; its first read returns 0,
        // which is success.
        char block[1 << 16];
        for (;;)
        {
            auto got = ::read (in, block, sizeof (block));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got == 0;

            if (! writeAll (out, block, static_cast<size_t> (got)))
                return false;
        }
    }

    bool copyFileContents (const juce::File& from, const juce::File& to, const struct stat& info)
    {
        const int in = ::open (raw (from), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0)
            return false;

        // O_EXCL refuses an existing destination. The file stays private at 0600 until fchmod
        // gives it the source's mode, which, unlike a mode given to open, the umask does not trim.
        const int out = ::open (raw (to), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0)
        {
            ::close (in);
            return false;
        }

        // Writeback starts now; the one sync of the destination's file system waits for it.
        bool ok = copyBytes (in, out, info) && ::fchmod (out, info.st_mode & 07777) == 0;
        if (ok)
            ::sync_file_range (out, 0, 0, SYNC_FILE_RANGE_WRITE);
        // Close comes first in the condition so that it runs even after a failure, and its own
        // error still fails the copy.
        ok = (::close (out) == 0) && ok;
        ::close (in);
        return ok;
    }

    /** Copies regular files, on two threads when there are many: a large bundle's time
        goes per file, not per byte. */
    bool copyFiles (const std::vector<std::pair<juce::File, juce::File>>& files)
    {
        std::atomic<size_t> next { 0 };
        std::atomic<bool> failed { false };
        const auto work = [&] {
            // The shared counter gives each index to one thread only; a failure on either thread
            // stops both before their next file.
            for (auto i = next++; i < files.size() && ! failed; i = next++)
            {
                struct stat info
                {
                };
                const auto& [from, to] = files[i];
                // The type is checked again because the entry may have changed since the folder
                // was listed.
                if (::lstat (raw (from), &info) != 0 || ! S_ISREG (info.st_mode) || ! copyFileContents (from, to, info) || ! copyTimes (to, info))
                    failed = true;
            }
        };

        std::thread helper;
        // With 17 files or more a helper shares the work; with 16 the calling thread does it
        // alone.
        if (files.size() > 16)
            helper = std::thread (work);
        work();
        if (helper.joinable())
            helper.join();
        return ! failed;
    }

    bool copyTree (const juce::File& from, const juce::File& to)
    {
        struct stat info
        {
        };
        if (::lstat (raw (from), &info) != 0)
            return false;

        if (S_ISLNK (info.st_mode))
        {
            juce::HeapBlock<char> target (static_cast<size_t> (info.st_size) + 1);
            const auto length = ::readlink (raw (from), target.get(), static_cast<size_t> (info.st_size) + 1);
            // The buffer has one byte more than the recorded length, so a link that grew since
            // lstat shows up as too long instead of being cut short.
            if (length < 0 || length > info.st_size)
                return false;
            target[length] = 0;
            return ::symlink (target.get(), raw (to)) == 0 && copyTimes (to, info);
        }

        if (S_ISREG (info.st_mode))
            return copyFileContents (from, to, info) && copyTimes (to, info);

        // Sockets, devices and pipes fail the whole copy, as does a folder that already exists.
        // Mode 0700 lets the contents be written even when the source folder is read-only.
        if (! S_ISDIR (info.st_mode) || ::mkdir (raw (to), 0700) != 0)
            return false;

        juce::StringArray names;
        if (! listFolder (from, names))
            return false;

        // A folder's files together, the rest one by one: memory grows with the largest
        // folder, not with the tree.
        std::vector<std::pair<juce::File, juce::File>> files;
        juce::StringArray others;
        for (const auto& name : names)
        {
            struct stat entry
            {
            };
            const auto source = from.getChildFile (name);
            if (::lstat (raw (source), &entry) == 0 && S_ISREG (entry.st_mode))
                files.emplace_back (source, to.getChildFile (name));
            else
                others.add (name);
        }

        if (! copyFiles (files))
            return false;

        for (const auto& name : others)
            if (! copyTree (from.getChildFile (name), to.getChildFile (name)))
                return false;

        // The folder's own mode and time last: its contents were written with it open.
        return ::chmod (raw (to), info.st_mode & 07777) == 0 && copyTimes (to, info);
    }
} // namespace

juce::File realPathOf (const juce::File& file)
{
    char buffer[PATH_MAX];
    if (::realpath (raw (file), buffer) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (buffer));
}

// Appends to names without clearing it; hidden entries are included, in whatever order the file
// system gives them.
bool listFolder (const juce::File& folder, juce::StringArray& names)
{
    auto* dir = ::opendir (raw (folder));
    if (dir == nullptr)
        return false;

    // readdir is safe on a stream no other thread sees.
    while (auto* entry = ::readdir (dir)) // NOLINT(concurrency-mt-unsafe)
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.add (juce::String::fromUTF8 (entry->d_name));
    ::closedir (dir);
    return true;
}

bool pathExists (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (raw (file), &info) == 0;
}

bool ensureFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent != folder && ! ensureFolder (parent))
        return false;

    // Another process or thread may create the folder between the check and mkdir, so a failed
    // mkdir is fine if the folder is there now.
    return ::mkdir (raw (folder), 0777) == 0 || folder.isDirectory();
}

// An item that is already gone counts as removed. A symbolic link is unlinked itself, even when it
// points to a folder.
bool removeItem (const juce::File& item)
{
    struct stat info
    {
    };
    if (::lstat (raw (item), &info) != 0)
        return errno == ENOENT;

    if (! S_ISDIR (info.st_mode))
        return ::unlink (raw (item)) == 0 || errno == ENOENT;

    item.deleteRecursively (false);
    return ! pathExists (item);
}

// The destination must not exist, which also makes it right to remove whatever is there when the
// copy fails: it can only be this call's partial result.
bool copyItem (const juce::File& from, const juce::File& to)
{
    if (pathExists (to))
        return false;

    if (copyTree (from, to))
        return true;

    removeItem (to);
    return false;
}

juce::File nearestFolder (juce::File path)
{
    while (! path.isDirectory() && path.getParentDirectory() != path)
        path = path.getParentDirectory();
    return path;
}

// Flushes each file system once: three paths on one device cost a single syncfs. Paths need not
// exist, since the nearest existing folder above each is opened.
bool syncFileSystemsOf (const juce::Array<juce::File>& paths)
{
    std::set<dev_t> synced;
    for (const auto& path : paths)
    {
        const auto folder = nearestFolder (path.getParentDirectory());

        const int fd = ::open (raw (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info
        {
        };
        const bool ok = fd >= 0 && ::fstat (fd, &info) == 0 && (synced.count (info.st_dev) != 0 || ::syncfs (fd) == 0);
        if (fd >= 0)
            ::close (fd);
        if (! ok)
            return false;
        synced.insert (info.st_dev);
    }
    return true;
}

bool syncFolders (const juce::Array<juce::File>& folders)
{
    juce::Array<juce::File> synced;
    for (const auto& folder : folders)
    {
        if (synced.contains (folder))
            continue;

        const int fd = ::open (raw (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // EINVAL is accepted because some file systems do not support fsync on a folder. errno is
        // read before close can change it.
        const bool ok = fd >= 0 && (::fsync (fd) == 0 || errno == EINVAL);
        if (fd >= 0)
            ::close (fd);
        if (! ok)
            return false;
        synced.add (folder);
    }
    return true;
}

// One write may take only part of the data: if 4 of 10 bytes go out, the pointer moves by 4 and
// the loop goes on with 6.
bool writeAll (int fd, const void* data, size_t size)
{
    for (const auto* p = static_cast<const char*> (data); size > 0;)
    {
        const auto written = ::write (fd, p, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        size -= static_cast<size_t> (written);
    }
    return true;
}

// Returns 0 when the item cannot be looked up; a symbolic link gives its own inode, not its
// target's.
juce::int64 inodeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (raw (file), &info) == 0 ? static_cast<juce::int64> (info.st_ino) : 0;
}

// Joins process id, a random number drawn once per process and a counter, so calls in one process
// differ by the counter even across threads.
juce::String uniqueSuffix()
{
    static const auto perProcess = [] {
        std::random_device device;
        return (static_cast<juce::uint64> (device()) << 32) ^ device();
    }();
    static std::atomic<juce::uint64> counter { 0 };

    return juce::String (static_cast<int> (::getpid())) + "-" + juce::String::toHexString (static_cast<juce::int64> (perProcess)) + "-"
           + juce::String::toHexString (static_cast<juce::int64> (++counter));
}

// A sibling lies in the destination's own folder, so the last rename can be atomic. The name is
// fixed ("app" gives "app.vlmnew"), so a later move finds and clears a leftover.
juce::File crossDeviceTemporaryFor (const juce::File& destination)
{
    return destination.getSiblingFile (destination.getFileName() + ".vlmnew");
}

// On one file system rename may replace an existing file; across file systems an existing
// destination makes the move fail.
bool moveItem (const juce::File& from, const juce::File& to)
{
    if (::rename (raw (from), raw (to)) == 0)
        return true;

    // errno must be tested first, since pathExists makes a system call that can overwrite it.
    if (errno != EXDEV || pathExists (to))
        return false;

    const auto temporary = crossDeviceTemporaryFor (to);
    removeItem (temporary);

    // The copy must reach the disk before it takes the final name, because the source is deleted
    // afterwards.
    if (! copyItem (from, temporary) || ! syncFileSystemsOf ({ temporary }))
    {
        removeItem (temporary);
        return false;
    }

    if (::rename (raw (temporary), raw (to)) != 0)
    {
        removeItem (temporary);
        return false;
    }

    // The item is whole at its destination; what is left behind is only a copy.
    removeItem (from);
    return true;
}

bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs;
}

// Follows symbolic links, unlike inodeOf, so the stamp describes the target and changes when a
// link is pointed at another file.
FileStamp stampOf (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (raw (file), &info) != 0)
        return {};

    FileStamp stamp;
    stamp.exists = true;
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
    // Seconds are widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
    return stamp;
}
} // namespace vlm
