#pragma once

#include "installer/PackageManifest.h"
#include "installer/Sha256.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vlm
{
//==============================================================================
/**
    Unpacks a package into its unpacking folder while it downloads, on a thread of its own:
    it reads the partial file from its first byte (kept bytes of a cut download first) as
    far as the download has written it through, hashes every byte (so the SHA-256 needs no
    second pass) and unpacks the entries as they arrive (ZipStreamReader). Once the whole
    file is there, the archive's central directory must list exactly what was unpacked.

    Nothing here leaves the unpacking folder: whether the result is used is decided once
    the size, the SHA-256 and the signature are known.
*/
class StreamedUnpack
{
public:
    enum class Outcome
    {
        whole, // unpacked, and matching the central directory
        unpackAfterDownload, // the stream could not be read in order, or wrote a folder as a file: unpack the file instead
        refused, // an entry broke a rule, or the directory differs from what was unpacked
        stopped // cancelled, or the download did not end with the whole file
    };

    struct Result
    {
        Outcome outcome = Outcome::stopped;
        juce::String sha256; // of every byte of the file; empty unless the whole file was read
        PackageManifest manifest; // what was unpacked, when whole
    };

    StreamedUnpack (const juce::File& partialFile, const juce::File& unpackingFolder, juce::int64 maxBytes, const std::atomic<bool>& cancel, bool startWriteback);
    ~StreamedUnpack();

    /** From the download's thread: this many bytes of the file are written through. Fewer
        than before means the download started the file again. */
    void bytesWritten (juce::int64 total);

    /** The download is over: with the whole file of this size, or (negative) without it.
        From now on the unpacking must end within the time given. */
    void downloadEnded (juce::int64 finalSize, int timeoutMs);

    /** Waits for the thread and gives what it did. Call once, after downloadEnded. */
    Result finish();

private:
    void run();
    int readNext (void* buffer, int maxBytes);

    const juce::File partial, folder;
    const juce::int64 maxBytes;
    const bool startWriteback;
    const std::atomic<bool>& cancel;

    std::mutex lock;
    std::condition_variable changed;
    juce::int64 visible = 0, finalSize = -1;
    bool ended = false, restarted = false, abandoned = false;
    double deadline = 0.0;

    // Only the unpacking thread touches these.
    Sha256 digest;
    int file = -1;
    juce::int64 position = 0;
    bool readStopped = false, timedOut = false;

    Result result;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (StreamedUnpack)
};
} // namespace vlm
