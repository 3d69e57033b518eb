/*
 * Writes an archive's files, folders and links below one root folder, and refuses names, links or
 * amounts of data that break its rules. A file goes through beginFile, any number of write calls
 * and endFile, one file at a time; addFolder and addLink are refused while one is open. Each item
 * is recorded in written under its canonical name, and files and links also in order, from which
 * manifest() is made. fileBecomesLink and setMode correct items already recorded. finish() comes
 * last: it waits for the writeback and checks the links as the system resolves them.
 */
#include "installer/UnpackedTree.h"

#include "core/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlm
{
namespace
{
    // The pointer belongs to the File's own string, so the File must outlive its use; a temporary
    // File lasts until the end of the call it is passed to.
    const char* raw (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

    /** A link's target is a short path: anything longer is not one. */
    constexpr juce::int64 maxLinkBytes = 4096;

    /** A large file's writeback starts every few megabytes, while the rest still arrives. */
    constexpr juce::int64 writebackStep = juce::int64 (8) << 20;

    // Doubled or trailing slashes give empty parts here, which normalise and canonicalName skip.
    juce::StringArray componentsOf (const juce::String& path)
    {
        return juce::StringArray::fromTokens (path, "/", {});
    }

    /** Resolves "." and ".." lexically; false when the path climbs above its start. */
    bool normalise (const juce::StringArray& parts, juce::StringArray& result)
    {
        for (const auto& part : parts)
        {
            if (part.isEmpty() || part == ".")
                continue;

            if (part == "..")
            {
                // "A/../.." fails at its second "..", as nothing is left to remove.
                if (result.isEmpty())
                    return false;
                result.remove (result.size() - 1);
            }
            else
            {
                result.add (part);
            }
        }
        return true;
    }

    /** A link is kept only when it lies inside a bundle and points somewhere in that same bundle. */
    bool linkStaysInsideItsBundle (const juce::String& name, const juce::String& target)
    {
        if (target.isEmpty() || target.startsWithChar ('/') || target.containsChar ('\\'))
            return false;

        juce::StringArray where;
        // A link needs a folder above it: a single-part name lies in no bundle and is refused.
        if (! normalise (componentsOf (name), where) || where.size() < 2)
            return false;

        // The target is read from the link's own folder. For "A.vst3/Contents/lib", the target
        // "../Resources/x" gives "A.vst3/Resources/x" and is kept, while "../../B.vst3/x" gives
        // "B.vst3/x" and is refused, its first part being another bundle.
        auto path = where;
        path.remove (path.size() - 1);
        path.addArray (componentsOf (target));

        juce::StringArray resolved;
        return normalise (path, resolved) && resolved.size() >= 1 && resolved[0] == where[0];
    }

    /** Every link below the folder must resolve, as the system resolves it, to a path inside
        the given bundle: an earlier link can change where a later one's ".." leads. */
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the folder searched, then the bundle it must stay in
    bool linksStayInsideBundle (const juce::File& folder, const juce::File& realBundle)
    {
        juce::StringArray names;
        if (! listFolder (folder, names))
            return false;

        for (const auto& name : names)
        {
            const auto entry = folder.getChildFile (name);
            struct stat info
            {
            };
            // lstat describes the link itself, so a link to a folder is checked as a link and not
            // walked into; the recursion cannot loop through one.
            if (::lstat (raw (entry), &info) != 0)
                return false;

            if (S_ISLNK (info.st_mode))
            {
                const auto real = realPathOf (entry);
                if (real == juce::File() || ! (real == realBundle || real.isAChildOf (realBundle)))
                    return false;
            }
            else if (S_ISDIR (info.st_mode) && ! linksStayInsideBundle (entry, realBundle))
            {
                return false;
            }
        }
        return true;
    }

    // A mode of 0 means none was given and takes the usual one. The mask keeps the nine permission
    // bits, dropping file type, setuid, setgid and sticky: 0104755 becomes 0755.
    mode_t permissionsOr (int mode, mode_t usual)
    {
        return mode != 0 ? static_cast<mode_t> (mode & 0777) : usual;
    }
} // namespace

UnpackedTree::UnpackedTree (const juce::File& folder, juce::int64 maxBytesToWrite, const std::atomic<bool>* stopFlag, bool writebackEarly)
    : root (realPathOf (folder)), maxBytes (maxBytesToWrite), startWriteback (writebackEarly), stop (stopFlag), writeback (writebackEarly)
{
}

UnpackedTree::~UnpackedTree()
{
    // A file begun but not ended is closed here without being recorded.
    if (openFile >= 0)
        ::close (openFile);
}

// Gives the one spelling under which an item is recorded: "./A//b/" becomes "A/b". A ".." is
// refused outright, not resolved. The result may be empty with true returned, so callers that need
// an item must test for that.
bool UnpackedTree::canonicalName (const juce::String& name, juce::String& canonical)
{
    if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar ('\\') || name.containsChar (0))
        return false;

    const auto parts = componentsOf (name);
    juce::StringArray kept;
    for (const auto& part : parts)
    {
        if (part == "..")
            return false;
        if (part.isNotEmpty() && part != ".")
            kept.add (part);
    }

    // "./", as some archivers list it, is the unpacking folder itself.
    canonical = kept.joinIntoString ("/");
    return true;
}

bool UnpackedTree::isItemPath (const juce::String& path)
{
    // An item is looked up exactly as listed: only a name that canonicalName leaves as it is
    // means what it says.
    juce::String canonical;
    // "A/./b" and "A/" are refused, as their canonical forms differ from them.
    return ! path.containsChar (':') && canonicalName (path, canonical) && canonical.isNotEmpty() && canonical == path;
}

bool UnpackedTree::linkMayPointTo (const juce::String& canonical, const juce::String& target)
{
    return linkStaysInsideItsBundle (canonical, target);
}

bool UnpackedTree::allowed() const
{
    // Loaded once, so both comparisons see the same deadline; 0 or less means there is none.
    const auto until = deadline.load();
    return isOpen() && ! (stop != nullptr && *stop) && (until <= 0.0 || juce::Time::getMillisecondCounterHiRes() <= until);
}

bool UnpackedTree::makeParents (const juce::String& canonical)
{
    // Each folder on the way must be a real folder: never a link, never a file.
    auto parts = componentsOf (canonical);
    parts.remove (parts.size() - 1);

    juce::String path;
    for (const auto& part : parts)
    {
        path = path.isEmpty() ? part : path + "/" + part;
        // foldersMade spares a system call for folders already made or checked. For "A/B/c" the
        // loop handles "A", then "A/B".
        if (foldersMade.count (path) != 0)
            continue;

        const auto folder = pathOf (path);
        if (::mkdir (raw (folder), 0755) != 0)
        {
            struct stat info
            {
            };
            // errno is tested before lstat runs, since lstat may overwrite it.
            if (errno != EEXIST || ::lstat (raw (folder), &info) != 0 || ! S_ISDIR (info.st_mode))
                return false;
        }
        foldersMade.insert (path);
    }
    return true;
}

bool UnpackedTree::beginFile (const juce::String& name, int mode, juce::Time modified)
{
    juce::String canonical;
    // A name already recorded is refused, so a duplicate entry cannot replace an earlier item.
    if (openFile >= 0 || ! allowed() || ! canonicalName (name, canonical) || canonical.isEmpty() || written.count (canonical) != 0
        || ! makeParents (canonical))
        return false;

    // O_EXCL makes the open fail when anything already has this name, a link included. The umask
    // may take bits from the mode here, while openMode keeps those asked for; setMode can apply
    // them exactly.
    openFile = ::open (raw (pathOf (canonical)), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissionsOr (mode, 0644));
    if (openFile < 0)
        return false;

    openName = canonical;
    openMode = static_cast<int> (permissionsOr (mode, 0644));
    openDigest.reset();
    openSize = 0;
    writebackFrom = 0;
    openModified = modified;
    return true;
}

bool UnpackedTree::write (const void* data, size_t size)
{
    // What the archive declares is not trusted: only the bytes really written count.
    bytesWritten += static_cast<juce::int64> (size);
    // The count runs over the whole tree, not per file, and is raised before the test. With a
    // limit of 100 and 90 counted, a block of 20 makes 110 and is refused, and the count stays
    // above the limit for later calls.
    if (openFile < 0 || bytesWritten > maxBytes || ! allowed())
        return false;

    for (auto* p = static_cast<const char*> (data); size > 0;)
    {
        // The system may take fewer bytes than offered, so the loop goes on from where it stopped;
        // digest and size advance by what was taken.
        const auto done = ::write (openFile, p, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0 || ! openDigest.update (p, static_cast<size_t> (done)))
            return false;
        p += done;
        size -= static_cast<size_t> (done);
        openSize += done;
    }

    // Blocks of 256 KiB reach the 8 MiB step at the 32nd, which starts the writeback of bytes 0 to
    // 8 MiB; the next range begins there.
    if (startWriteback && openSize - writebackFrom >= writebackStep)
    {
        ::sync_file_range (openFile, writebackFrom, openSize - writebackFrom, SYNC_FILE_RANGE_WRITE);
        writebackFrom = openSize;
    }
    return true;
}

// Records the file with the CRC it is given, without checking it. A file whose write failed is
// recorded too, with the bytes it got, so the caller must compare size and digest, as
// SpanEntry::write does.
bool UnpackedTree::endFile (juce::uint32 crc)
{
    if (openFile < 0)
        return false;

    const auto ms = openModified.toMilliseconds();
    // The access time is left alone. 1500 ms becomes 1 s and 500000000 ns; a time of 0 leaves the
    // modification time as it is.
    const struct timespec times[2] = { { 0, UTIME_OMIT }, { static_cast<time_t> (ms / 1000), static_cast<long> ((ms % 1000) * 1000000) } };
    if (ms > 0)
        ::futimens (openFile, times);

    // Its writeback starts on the queue's thread while the rest unpacks; the sync before
    // recording then only waits.
    writeback.hand (openFile);
    // The descriptor has passed to the queue, so it is dropped here without a close.
    openFile = -1;
    written[openName] = { Kind::file, openSize, crc, openDigest.finish(), openMode, {} };
    order.push_back (openName);
    return true;
}

bool UnpackedTree::addFolder (const juce::String& name, int mode)
{
    juce::String canonical;
    if (openFile >= 0 || ! allowed() || ! canonicalName (name, canonical))
        return false;
    // The root itself already exists and is not recorded.
    if (canonical.isEmpty())
        return true;
    if (! makeParents (canonical))
        return false;

    // A folder may be listed twice, the later mode winning, but it cannot take the name of a file
    // or link.
    const auto existing = written.find (canonical);
    if (existing != written.end() && existing->second.kind != Kind::folder)
        return false;

    // The owner keeps the right to fill and move it; the rest of the mode is the archive's.
    const auto folder = pathOf (canonical);
    // An archive mode of 0555 becomes 0755, so later entries can still be created inside.
    const auto permissions = permissionsOr (mode, 0755) | 0700;
    if (::mkdir (raw (folder), permissions) != 0)
    {
        struct stat info
        {
        };
        // The folder may exist because makeParents made it for an earlier entry; it then gets its
        // listed mode by chmod.
        if (errno != EEXIST || ::lstat (raw (folder), &info) != 0 || ! S_ISDIR (info.st_mode) || ::chmod (raw (folder), permissions) != 0)
            return false;
    }

    foldersMade.insert (canonical);
    written[canonical] = { Kind::folder, 0, 0, {}, static_cast<int> (permissions), {} };
    return true;
}

bool UnpackedTree::addLink (const juce::String& name, const juce::String& target)
{
    juce::String canonical;
    if (openFile >= 0 || ! allowed() || ! canonicalName (name, canonical) || canonical.isEmpty() || written.count (canonical) != 0
        || ! linkStaysInsideItsBundle (canonical, target) || ! makeParents (canonical))
        return false;

    if (::symlink (target.toRawUTF8(), raw (pathOf (canonical))) != 0)
        return false;

    // The size is the target's length in bytes. The CRC stays 0 here; fileBecomesLink puts back
    // the one it knows.
    written[canonical] = { Kind::link, static_cast<juce::int64> (target.getNumBytesAsUTF8()), 0, {}, 0777, target };
    order.push_back (canonical);
    return true;
}

// Turns a file already written into the link its content names. The target is checked before the
// file is removed; if addLink then fails, the file is gone and its record with it.
bool UnpackedTree::fileBecomesLink (const juce::String& canonical)
{
    const auto found = written.find (canonical);
    if (found == written.end() || found->second.kind != Kind::file || found->second.size > maxLinkBytes)
        return false;

    juce::MemoryBlock bytes;
    const auto path = pathOf (canonical);
    // An empty file is not loaded: its target is then empty, which the link check refuses.
    if (found->second.size > 0 && ! path.loadFileAsData (bytes))
        return false;

    const auto target = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));
    if (! linkStaysInsideItsBundle (canonical, target) || ::unlink (raw (path)) != 0)
        return false;

    // Copied before the erase, which invalidates found; the erase is needed because addLink
    // refuses a recorded name.
    const auto entry = found->second;
    written.erase (found);
    if (! addLink (canonical, target))
        return false;

    // It keeps the place it had as a file.
    order.pop_back();
    written[canonical].crc = entry.crc;
    return true;
}

bool UnpackedTree::setMode (const juce::String& canonical, int mode)
{
    const auto found = written.find (canonical);
    // chmod follows links, so changing a link's mode would change its target's.
    if (found == written.end() || found->second.kind == Kind::link)
        return false;

    // Unlike at creation, a mode of 0 is applied as it is to a file; a folder keeps its owner's
    // rights.
    const auto permissions = static_cast<mode_t> (mode & 0777) | (found->second.kind == Kind::folder ? 0700 : 0);
    if (::chmod (raw (pathOf (canonical)), permissions) != 0)
        return false;

    found->second.mode = static_cast<int> (permissions);
    return true;
}

PackageManifest UnpackedTree::manifest() const
{
    PackageManifest made;
    for (const auto& name : order)
    {
        const auto found = written.find (name);
        // A name can remain in order without a record when fileBecomesLink failed half-way; it is
        // left out.
        if (found == written.end())
            continue;

        const auto& e = found->second;
        if (e.kind == Kind::link)
            made.entries.push_back ({ name, 0, {}, e.mode, e.linkTarget });
        else if (e.kind == Kind::file)
            made.entries.push_back ({ name, e.size, e.sha256, e.mode, {} });
    }
    return made;
}

bool UnpackedTree::finish()
{
    juce::StringArray names;
    if (! writeback.finish() || ! isOpen() || ! listFolder (root, names))
        return false;

    for (const auto& name : names)
    {
        const auto top = root.getChildFile (name);
        struct stat info
        {
        };
        if (::lstat (raw (top), &info) != 0 || S_ISLNK (info.st_mode))
            return false;

        // Each top-level folder is a bundle of its own, so a link from one to another fails. This
        // waits until the end because links added later can change where earlier ones lead.
        if (S_ISDIR (info.st_mode) && ! linksStayInsideBundle (top, realPathOf (top)))
            return false;
    }
    return true;
}
} // namespace vlm
