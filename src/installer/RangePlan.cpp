/*
 * Turns a package's central directory into the byte ranges that hold the wanted entries. A caller
 * first checks with agrees that the directory matches the manifest, then lets plan cut a span per
 * wanted name and hand the spans to merge; bytesOf prices the result before it is fetched. Nothing
 * here reads the package or keeps state. Range ends are exclusive throughout, unlike those of an
 * HTTP range.
 */
#include "installer/RangePlan.h"

#include <algorithm>

bool RangePlan::agrees (const vlm::ZipDirectory& directory, const PackageManifest& manifest)
{
    const auto& listed = directory.entries();
    size_t matched = 0;
    for (const auto& entry : manifest.entries)
    {
        const auto found = listed.find (entry.path);
        if (found == listed.end())
            return false;

        const auto& e = found->second;
        const auto kind = entry.isLink() ? vlm::UnpackedTree::Kind::link : vlm::UnpackedTree::Kind::file;
        const auto size = entry.isLink() ? static_cast<juce::int64> (entry.link.getNumBytesAsUTF8()) : entry.size;
        if (e.kind != kind || e.size != size)
            return false;
        ++matched;
    }

    // Whatever the manifest leaves out may only be a folder.
    const auto folders = static_cast<size_t> (std::count_if (listed.begin(), listed.end(), [] (const auto& named) {
        return named.second.kind == vlm::UnpackedTree::Kind::folder;
    }));
    // Matched entries and folders must account for the whole directory: 3 matched and 2 folders
    // against 6 listed leaves one the manifest does not know, and gives false.
    return matched + folders == listed.size();
}

bool RangePlan::plan (const vlm::ZipDirectory& directory, juce::int64 directoryOffset, const juce::StringArray& wanted, std::vector<Fetch>& fetches)
{
    auto starts = directory.localHeaderOffsets();
    std::sort (starts.begin(), starts.end());
    // Sorted, equal offsets are neighbours, and the first and last alone bound the rest.
    if (std::adjacent_find (starts.begin(), starts.end()) != starts.end() || (! starts.empty() && (starts.front() < 0 || starts.back() >= directoryOffset)))
        return false;

    std::vector<Fetch> spans;
    for (const auto& name : wanted)
    {
        const auto found = directory.entries().find (name);
        if (found == directory.entries().end())
            return false;

        const auto header = found->second.localHeaderOffset;
        // The first start strictly after this header. With starts 0, 500 and 900 and the directory
        // at 1200, the entry at 500 spans [500, 900) and the one at 900 spans [900, 1200).
        const auto next = std::upper_bound (starts.begin(), starts.end(), header);
        const auto end = next == starts.end() ? directoryOffset : *next;
        spans.push_back ({ header, end, { { name, header, end } } });
    }
    fetches = merge (std::move (spans));
    return true;
}

std::vector<RangePlan::Fetch> RangePlan::merge (std::vector<Fetch> spans)
{
    std::sort (spans.begin(), spans.end(), [] (const Fetch& a, const Fetch& b) { return a.first < b.first; });

    std::vector<Fetch> merged;
    for (auto& span : spans)
    {
        // [0, 100) and [1000, 2000) become [0, 2000); a gap of exactly mergeGap stays two ranges.
        if (! merged.empty() && span.first - merged.back().end < mergeGap)
        {
            auto& last = merged.back();
            last.end = std::max (last.end, span.end);
            last.entries.insert (last.entries.end(), span.entries.begin(), span.entries.end());
        }
        else
        {
            merged.push_back (std::move (span));
        }
    }
    return merged;
}

juce::int64 RangePlan::bytesOf (const std::vector<Fetch>& fetches)
{
    juce::int64 total = 0;
    for (const auto& f : fetches)
        total += f.length();
    return total;
}
