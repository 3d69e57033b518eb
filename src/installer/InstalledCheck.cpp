/*
 * Compares what is on disk with the manifest kept for a product. Quick and deep checks both pass
 * through check, which takes the operation lock, and then compare, which walks the manifest's
 * entries and sorts the deviating ones into missing and damaged; quickWhileLocked enters compare
 * directly. Only the deep check opens files, hashing those whose kind and size already match.
 */
#include "installer/InstalledCheck.h"

#include "core/FileLock.h"
#include "installer/PackageManifest.h"
#include "installer/Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t readBlockBytes = size_t (1) << 20;

/** What a path is, links not followed. */
struct Found
{
    bool exists = false, isFile = false, isLink = false;
    juce::int64 size = 0;
};

Found look (const juce::File& f)
{
    struct stat info
    {
    };
    // Any lstat failure, not just an absent path, gives a Found that does not exist.
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { true, S_ISREG (info.st_mode), S_ISLNK (info.st_mode), static_cast<juce::int64> (info.st_size) };
}

juce::String linkTargetOf (const juce::File& f)
{
    // readlink adds no terminating zero, so the string is built from the returned length.
    std::vector<char> buffer (4096);
    const auto got = ::readlink (f.getFullPathName().toRawUTF8(), buffer.data(), buffer.size());
    return got > 0 ? juce::String::fromUTF8 (buffer.data(), static_cast<int> (got)) : juce::String();
}

/** The SHA-256 of a file, read in blocks that each count towards the progress; empty when it
    cannot be read or the flag is raised. */
juce::String hashCounting (const juce::File& f, const std::function<void (juce::int64)>& bytesRead, const std::atomic<bool>& cancel)
{
    // Should a link take the file's place after look saw it, the open fails and the empty hash
    // counts as damage.
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};

    vlm::Sha256 digest;
    std::vector<char> block (readBlockBytes);
    bool ok = true;
    for (;;)
    {
        // Asked before each block, so a cancel waits for one read of at most 1 MiB.
        if (cancel)
        {
            ok = false;
            break;
        }
        const auto got = ::read (fd, block.data(), block.size());
        if (got == 0)
            break;
        if (got < 0 || ! digest.update (block.data(), static_cast<size_t> (got)))
        {
            ok = false;
            break;
        }
        bytesRead (got);
    }
    ::close (fd);
    return ok ? digest.finish() : juce::String();
}
} // namespace

InstalledCheck::InstalledCheck (const DiskLayout& layoutToUse, const Registry& registryToUse) : layout (layoutToUse), registry (registryToUse) {}

InstalledCheck::Result InstalledCheck::quick (const juce::String& productId) const
{
    // The null flag is allowed because compare dereferences it only when bytes are read.
    return check (productId, false, nullptr, nullptr);
}

InstalledCheck::Result InstalledCheck::deep (const juce::String& productId, const Progress& progress, const std::atomic<bool>& cancel) const
{
    return check (productId, true, progress, &cancel);
}

InstalledCheck::Result InstalledCheck::check (const juce::String& productId, bool readBytes, const Progress& progress, const std::atomic<bool>* cancel) const
{
    Result result;

    // Held in a local so that the lock lasts until compare has returned.
    const auto operation = vlm::FileLock::tryLock (layout.operationLockFor (productId));
    if (operation == nullptr)
    {
        result.outcome = Outcome::busy;
        return result;
    }
    return compare (productId, readBytes, progress, cancel);
}

// The caller's lock has to last until this returns, as none is taken here.
InstalledCheck::Result InstalledCheck::quickWhileLocked (const juce::String& productId) const
{
    return compare (productId, false, nullptr, nullptr);
}

InstalledCheck::Result InstalledCheck::compare (const juce::String& productId, bool readBytes, const Progress& progress, const std::atomic<bool>* cancel) const
{
    Result result;

    // The manifest names each entry by the name its item was placed under: the registry's
    // paths say where that is.
    const auto manifest = PackageManifest::fromVar (registry.keptManifest (productId));
    // Kept in a variable because placed points into its array.
    const auto recordedPaths = Registry::entryOf (registry.read(), productId)["paths"];
    const auto* placed = recordedPaths.getArray();
    if (! manifest.has_value() || placed == nullptr)
        return result;

    // For "A.vst3/Contents/b", the top name "A.vst3" matches a recorded "/x/A.vst3", which gives
    // "/x/A.vst3/Contents/b". With no match the empty File makes the entry missing, listed by its
    // manifest path.
    const auto placedFileOf = [placed] (const juce::String& path) {
        const auto top = path.upToFirstOccurrenceOf ("/", false, false);
        for (const auto& recorded : *placed)
            if (const auto item = Registry::fileFromRecord (recorded); item != juce::File() && item.getFileName() == top)
                return item.getParentDirectory().getChildFile (path);
        return juce::File();
    };

    juce::int64 total = 0, done = 0;
    for (const auto& e : manifest->entries)
        total += e.isLink() ? 0 : e.size;

    const auto advance = [&] (juce::int64 bytes) {
        done += bytes;
        if (progress != nullptr && total > 0)
            progress (juce::jmin (1.0, static_cast<double> (done) / static_cast<double> (total)));
    };

    for (const auto& e : manifest->entries)
    {
        const auto file = placedFileOf (e.path);
        const auto found = file != juce::File() ? look (file) : Found();
        const auto name = file != juce::File() ? file.getFullPathName() : e.path;

        if (! found.exists)
        {
            result.missing.add (name);
        }
        else if (e.isLink())
        {
            if (! found.isLink || linkTargetOf (file) != e.link)
                result.damaged.add (name);
            // Links add nothing to the total, so there is nothing to advance.
            continue;
        }
        else if (! found.isFile || found.size != e.size)
        {
            result.damaged.add (name);
        }
        else if (readBytes)
        {
            const auto before = done;
            const auto actual = hashCounting (file, advance, *cancel);
            // Asked before the hashes are compared: a cancelled read returns an empty one, which
            // would pass for damage.
            if (*cancel)
            {
                result.outcome = Outcome::cancelled;
                return result;
            }
            if (actual != e.sha256)
                result.damaged.add (name);
            // With 100 bytes recorded and 60 read, the other 40 are added here.
            advance (juce::jmax (juce::int64 (0), e.size - (done - before))); // one that shrank while read still counts whole
            continue;
        }

        // Missing files and those of the wrong kind or size are not read, yet the total includes
        // them; counting them lets the progress reach its end.
        if (readBytes)
            advance (e.size);
    }

    result.outcome = Outcome::checked;
    return result;
}
