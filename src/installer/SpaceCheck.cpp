#include "installer/SpaceCheck.h"

#include "core/FileSystem.h"
#include "core/SizeText.h"
#include "core/Translations.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <vector>

namespace
{
/** One file system the install writes to, with what it needs there. */
struct Need
{
    juce::uint64 device = 0;
    juce::File folder; // an existing folder on it
    juce::int64 bytes = 0;
};

bool deviceOf (const juce::File& folder, juce::uint64& device)
{
    struct stat info
    {
    };
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    device = static_cast<juce::uint64> (info.st_dev);
    return true;
}
} // namespace

SpaceCheck::SpaceCheck (FreeSpace freeSpaceToUse)
    : freeSpace (freeSpaceToUse != nullptr ? std::move (freeSpaceToUse) : FreeSpace (&SpaceCheck::freeSpaceOf))
{
}

juce::int64 SpaceCheck::freeSpaceOf (const juce::File& folder)
{
    struct statvfs info
    {
    };
    if (::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;

    // What a user may write: the blocks kept for root do not count.
    return static_cast<juce::int64> (info.f_bavail) * static_cast<juce::int64> (info.f_frsize);
}

juce::File SpaceCheck::mountPointOf (const juce::File& folder)
{
    juce::uint64 device = 0;
    if (! deviceOf (folder, device))
        return folder;

    auto point = folder;
    for (auto parent = point.getParentDirectory(); parent != point; parent = point.getParentDirectory())
    {
        juce::uint64 above = 0;
        if (! deviceOf (parent, above) || above != device)
            break;
        point = parent;
    }
    return point;
}

juce::String SpaceCheck::shortfallMessage (const juce::File& mountPoint, juce::int64 needed, juce::int64 free)
{
    // The mount point goes in last: a path may hold anything, the other marks included.
    return "Espace insuffisant sur « {mount} » : il faut {needed}, {free} libres."_u.replace ("{needed}", vlm::SizeText::bytes (needed))
        .replace ("{free}", vlm::SizeText::bytes (juce::jmax (juce::int64 (0), free)))
        .replace ("{mount}", mountPoint.getFullPathName());
}

juce::String SpaceCheck::check (const juce::File& workFolder,
                                const juce::Array<juce::File>& destinations,
                                juce::int64 downloadLeft,
                                juce::int64 installedSize) const
{
    const auto download = juce::jmax (juce::int64 (0), downloadLeft);
    const auto installed = juce::jmax (juce::int64 (0), installedSize);

    std::vector<Need> needs;
    const auto add = [&needs] (const juce::File& path, juce::int64 bytes) {
        const auto folder = vlm::nearestFolder (path);
        juce::uint64 device = 0;
        if (! deviceOf (folder, device))
            return;

        for (auto& need : needs)
        {
            if (need.device == device)
            {
                need.bytes += bytes;
                return;
            }
        }
        needs.push_back ({ device, folder, bytes });
    };

    // The rest of the package and all it unpacks to, side by side in the work folder.
    add (workFolder, download + installed);
    const auto work = needs.empty() ? juce::uint64 (0) : needs.front().device;

    // Items renamed within the work folder's file system take no more room; elsewhere each
    // file system receiving items is asked once for the whole product.
    for (const auto& destination : destinations)
    {
        juce::uint64 device = 0;
        if (destination == juce::File() || ! deviceOf (vlm::nearestFolder (destination), device) || device == work)
            continue;

        bool counted = false;
        for (const auto& need : needs)
            counted = counted || need.device == device;
        if (! counted)
            add (destination, installed);
    }

    for (const auto& need : needs)
    {
        if (need.bytes <= 0)
            continue;

        // A file system that cannot tell is let be: the write itself will find out.
        const auto free = freeSpace (need.folder);
        if (free >= 0 && free < need.bytes)
            return shortfallMessage (mountPointOf (need.folder), need.bytes, free);
    }

    return {};
}
