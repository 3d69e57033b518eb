#pragma once

#include "installer/PackageManifest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    Fetches chosen entries of a package by range requests instead of the whole package: its
    tail for the end records, its central directory, then one range per group of wanted
    entries (each from its local header to the next), at most four requests at once, every
    answer held to the package's first strong ETag through If-Range.

    The directory only says where the bytes lie: it must list exactly the manifest's files
    and links, and what is written is checked against the manifest (size, SHA-256, link
    target) as it is written, and against the directory's CRC. Entries are written through
    UnpackedTree, so nothing lands outside the folder or through a link in it.

    Nothing is logged: the address may carry a signed query.
*/
class RangedEntries
{
public:
    enum class Outcome
    {
        fetched, // every wanted entry is in the folder, checked
        ignoresRanges, // the host answered a range with 200, or gave no strong ETag, or no Content-Range
        packageChanged, // a later answer carried another ETag than the first, or another total size than announced, or 412/416
        tooMuch, // the planned ranges add up to more than maxShare of the package (nothing fetched beyond the directory)
        entryFailed, // a fetched entry did not match the manifest (size, SHA-256, link target) or its CRC / local header
        directoryDisagrees, // the central directory does not list exactly the manifest's files and links with their sizes, or cannot be read
        badAnswer, // a range answer shorter (truncated) or longer (oversized) than asked, or a Content-Range other than asked
        cancelled,
        busy, // 429, 503: retryAfterMs
        connectionLost,
        failed,
        cannotWrite
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        juce::int64 bytesReceived = 0;
        juce::int64 retryAfterMs = -1;
    };

    /** Receives (body bytes received, bytes planned: the tail, the directory and the entry
        ranges, growing as each becomes known). Called on the fetching threads (the caller's
        for the tail and directory, up to four of this call's own for the entries), one call
        at a time, never after fetch() has returned. */
    using Progress = std::function<void (juce::int64 received, juce::int64 planned)>;

    struct Request
    {
        juce::String url; // the package's address, requested exactly as written (as Downloader does)
        juce::int64 packageSize = 0; // announced by the download information
        const PackageManifest* manifest = nullptr; // the verified manifest of the whole package, package paths
        juce::StringArray wanted; // package paths (manifest entries: files or links) to fetch
        juce::File into; // an empty folder in the work folder: entry P is written at into.getChildFile (P) with the manifest's mode; a link entry is made as a symbolic link with its target
        double maxShare = 1.0; // tooMuch when the entry ranges planned exceed this share of packageSize
    };

    /** Most range requests in flight at once. */
    static constexpr int maxInFlight = 4;

    /** Fetches the wanted entries into the folder; blocks the calling thread. Stops within a
        tenth of a second of a cancel, and at the first failure. What was written stays in
        the folder whatever the outcome: the caller owns it. */
    static Result fetch (const Request& request, const Progress& progress, const std::atomic<bool>& cancel);
};
