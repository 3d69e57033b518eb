#pragma once

#include "installer/Downloader.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    One GET of one byte range of a package on libcurl, with Downloader's limits and redirect
    rule, whose answer must be exactly that range of exactly that package: 206, a
    Content-Range naming the bytes asked for and the package's size, a body of exactly that
    length, and the package's strong ETag. Anything else stops the transfer at once, before
    more of a body than asked is read.

    The first request of a package names no validator and learns the ETag; each later one
    sends it as If-Range, so that a package replaced meanwhile is answered whole (200), which
    is then refused at its first byte.
*/
class RangeRequest
{
public:
    enum class Outcome
    {
        done,
        ignoresRanges, // 200 to a range, or a first answer without a strong ETag or Content-Range
        packageChanged, // another ETag or total size, 412 or 416
        badAnswer, // a body shorter or longer than asked, or another range than asked
        cancelled,
        busy, // 429 or 503
        connectionLost,
        failed,
        cannotWrite // the sink refused the bytes
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        juce::String etag; // the answer's, when it carried a strong one
        juce::int64 received = 0; // body bytes handed to the sink
        juce::int64 retryAfterMs = -1; // when busy
    };

    /** The bytes first to last, both included. */
    struct Range
    {
        juce::int64 first = 0, last = -1;
        juce::int64 length() const noexcept { return last - first + 1; }
    };

    /** Takes each piece of the body as it arrives, on the calling thread; false stops the
        transfer (cannotWrite). */
    using Sink = std::function<bool (const void* data, size_t size)>;

    /** Fetches the range of a package of this total size into the sink; blocks the calling
        thread. ifRange is the ETag of the package's first answer, empty for that first
        request itself. Stops within a tenth of a second once cancel or abandon is raised
        (both give cancelled). The address is handed to libcurl as it is given. */
    static Result get (const juce::String& url,
                       Range range,
                       juce::int64 total,
                       const juce::String& ifRange,
                       const Sink& sink,
                       const std::atomic<bool>& cancel,
                       const std::atomic<bool>& abandon,
                       const Downloader::Limits& limits);

    /** True for an ETag that If-Range may carry: strong, one short line. */
    static bool isStrongETag (const juce::String& etag);
};
