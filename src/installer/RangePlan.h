#pragma once

#include "installer/PackageManifest.h"
#include "installer/ZipDirectory.h"

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    Which byte ranges of a package hold the entries wanted from it, read from its central
    directory once that directory is known to list exactly the manifest's files and links.
    Each entry's span runs from its local header to the next local header of the archive (or
    the directory's start), so that its header, data and any data descriptor come together;
    spans less than mergeGap apart are fetched as one range.
*/
class RangePlan
{
public:
    /** One entry wanted, where its bytes lie in the package. */
    struct Wanted
    {
        juce::String name;
        juce::int64 header = 0, end = 0; // its local header's position; the end of its span
    };

    /** One range to fetch, [first, end), and the wanted entries it holds, in order. */
    struct Fetch
    {
        juce::int64 first = 0, end = 0;
        std::vector<Wanted> entries;

        juce::int64 length() const noexcept { return end - first; }
    };

    /** Spans closer than this are fetched together: the bytes between cost less than
        another request. */
    static constexpr juce::int64 mergeGap = juce::int64 (1) << 20;

    /** True when the directory lists every file and link of the manifest, of the same kind
        and size (a link's size is its target's), and nothing else but folders. */
    static bool agrees (const vlm::ZipDirectory& directory, const PackageManifest& manifest);

    /** The spans of the wanted entries, merged; false when one is not in the directory or
        its place there cannot be right (no local header before the directory, two at one
        place). */
    static bool plan (const vlm::ZipDirectory& directory, juce::int64 directoryOffset, const juce::StringArray& wanted, std::vector<Fetch>& fetches);

    /** Sorts spans by their start and merges those less than mergeGap apart. */
    static std::vector<Fetch> merge (std::vector<Fetch> spans);

    /** The bytes all the ranges take. */
    static juce::int64 bytesOf (const std::vector<Fetch>& fetches);
};
