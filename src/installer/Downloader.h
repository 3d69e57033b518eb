#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    One package download on libcurl, written straight to its partial file and hashed as the
    bytes arrive, so that a fresh download needs no second pass to be verified.

    It stops within a tenth of a second of a cancel, in every phase, connecting included;
    stops a transfer that grows past the announced size (or, with none announced, past a
    fixed bound); fails one that stalls; follows redirects only to the same scheme and host
    or to HTTPS, never from HTTPS to HTTP; and resumes from a partial file kept by an
    earlier cut, with a range request that names in If-Range the answer the file began with
    (kept beside it, DiskLayout::validatorFor), starting afresh when the server answers with
    the whole file, and refusing a part that does not start where the kept bytes end.

    The address is handed to libcurl as it is given: nothing is decoded or escaped again, so
    a signed address reaches the server as its signer wrote it.
*/
class Downloader
{
public:
    /** The bounds a transfer must stay within. */
    struct Limits
    {
        juce::int64 maxBytesWithoutSize = juce::int64 (4) << 30;
        long connectTimeoutSeconds = 30;
        long stallSeconds = 30; // below stallBytesPerSecond for this long fails the transfer
        long stallBytesPerSecond = 1024;
        int maxRedirects = 5;
    };

    enum class Outcome
    {
        done,
        cancelled,
        tooLarge, // more bytes came than announced, or than the bound
        failed, // no answer, an error status, a stall, a refused redirect
        busy, // 429 or 503: the server sheds load and asks to be tried again later
        connectionLost, // the server could not be reached, or the transfer broke off or stalled
        cannotWrite // the partial file could not be created or written
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        juce::String sha256; // of the whole file, when done
        juce::int64 size = 0; // bytes in the partial file, kept ones included
        bool resumed = false; // the server answered a range request with the rest
        juce::int64 retryAfterMs = -1; // when busy: the wait its Retry-After asks for, -1 when none
    };

    /** Receives (bytes in the file so far, expected total or 0 when unknown). */
    using Progress = std::function<void (juce::int64, juce::int64)>;

    /** Receives, on the downloading thread, how many bytes of the partial file are written
        through to it, readable by another reader: the kept bytes first, then every quarter
        megabyte or so, then all. Fewer than before means the file started again from nothing. */
    using Written = std::function<void (juce::int64)>;

    /** Downloads into the partial file, resuming it when it holds the start of the same
        package (or all of it, which the server then only confirms). Blocks the calling thread.

        A cancel only stops the transfer: like a failure, it leaves the bytes received so far,
        in this attempt or earlier ones, in the partial file for a later attempt (in this
        process or another) to resume. Only an oversized transfer, whose bytes cannot be the
        package, removes it; so does any stop that leaves it empty. Throwing away a kept
        partial file is the caller's decision.

        With a Written watcher, the bytes are handed on as they are written and not hashed
        here (the result has no SHA-256): the watcher reads them, from the first, and hashes
        them itself, off the receiving thread. */
    static Result download (const juce::String& url,
                            const juce::File& partial,
                            juce::int64 expectedSize,
                            const Progress& progress,
                            const std::atomic<bool>& cancel,
                            const Limits& limits,
                            const Written& written = nullptr);

    /** The same within the usual limits. */
    static Result download (const juce::String& url,
                            const juce::File& partial,
                            juce::int64 expectedSize,
                            const Progress& progress,
                            const std::atomic<bool>& cancel)
    {
        return download (url, partial, expectedSize, progress, cancel, Limits());
    }

    /** True when a redirect from one address to another may be followed: to HTTPS, or within
        the first address's scheme, host and port; never from HTTPS to HTTP. */
    static bool redirectAllowed (const juce::String& from, const juce::String& to);
};
