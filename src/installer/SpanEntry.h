#pragma once

#include "installer/FetchedSpan.h"
#include "installer/PackageManifest.h"
#include "installer/UnpackedTree.h"
#include "installer/ZipDirectory.h"

//==============================================================================
/**
    Writes one entry of a package out of a fetched range that holds it whole, its local
    header first: the header must be the directory's entry (its signature, name and method,
    no encryption) and the data, stored or deflated, must be what the manifest lists (a
    file's size and SHA-256, taken as it is written, a link's target) with the directory's
    CRC. The file gets the manifest's mode.
*/
class SpanEntry
{
public:
    enum class Outcome
    {
        written,
        entryFailed, // the bytes are not the entry the manifest and the directory describe
        cannotWrite // the tree refused it, or the disk
    };

    /** Where the entry lies in the span: its local header's position, and the end of the
        bytes it may take (the next local header's or the directory's position). */
    struct Place
    {
        juce::int64 header = 0, end = 0;
    };

    static Outcome write (const FetchedSpan& span,
                          Place place,
                          const juce::String& name,
                          const vlm::ZipDirectory::Entry& listed,
                          const PackageManifest::Entry& expected,
                          vlm::UnpackedTree& tree);
};
