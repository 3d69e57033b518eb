/*
 * Hashes and unpacks an archive on one thread while another thread is still downloading it. The
 * download reports through bytesWritten and downloadEnded under the lock, and readNext turns those
 * reports into a blocking read: it hands out bytes already visible, waits for more, and ends with
 * 0 at the final size or -1 when it must stop. run() feeds ZipStreamReader from it, drains the
 * rest, checks the tree against the archive's directory and sets the result, which finish() reads
 * after the join.
 */
#include "installer/StreamedUnpack.h"

#include "installer/UnpackedTree.h"
#include "installer/ZipDirectory.h"
#include "installer/ZipStreamReader.h"

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace vlm
{
StreamedUnpack::StreamedUnpack (const juce::File& partialFile, const juce::File& unpackingFolder, juce::int64 maxBytesToWrite, const std::atomic<bool>& cancelFlag, bool writeback)
    : partial (partialFile), folder (unpackingFolder), maxBytes (maxBytesToWrite), startWriteback (writeback), cancel (cancelFlag)
{
    // Started in the body, once the members run() uses are initialised.
    thread = std::thread ([this] { run(); });
}

StreamedUnpack::~StreamedUnpack()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        abandoned = true;
    }
    // The join must come before the close, as the thread may still be reading from this
    // descriptor.
    changed.notify_all();
    if (thread.joinable())
        thread.join();
    if (file >= 0)
        ::close (file);
}

void StreamedUnpack::bytesWritten (juce::int64 total)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        // Stays set once seen: the position and digest belong to the earlier bytes, so reading on
        // would mix two files.
        restarted = restarted || total < visible;
        visible = total;
    }
    changed.notify_all();
}

void StreamedUnpack::downloadEnded (juce::int64 size, int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        ended = true;
        finalSize = size;
        deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    }
    changed.notify_all();
}

StreamedUnpack::Result StreamedUnpack::finish()
{
    if (thread.joinable())
        thread.join();
    return result;
}

int StreamedUnpack::readNext (void* buffer, int maxBytesToRead)
{
    std::unique_lock<std::mutex> held (lock);
    for (;;)
    {
        if (readStopped || abandoned || restarted || cancel)
            break;
        if (deadline > 0.0 && juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            timedOut = true;
            break;
        }
        if (position < visible)
        {
            const auto wanted = static_cast<size_t> (juce::jmin<juce::int64> (maxBytesToRead, visible - position));
            // The disk read runs unlocked, so the download can go on reporting; position and file
            // belong to this thread alone.
            held.unlock();

            if (file < 0)
                file = ::open (partial.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            const auto got = file >= 0 ? ::pread (file, buffer, wanted, position) : -1;
            if (got <= 0 || ! digest.update (buffer, static_cast<size_t> (got)))
                break;

            position += got;
            return static_cast<int> (got);
        }
        if (ended)
        {
            // With a final size of 500, position 500 is a clean end; a negative size, or any other
            // position, counts as stopped.
            if (finalSize >= 0 && position == finalSize)
                return 0;
            break;
        }
        // The wait is timed because setting the cancel flag or passing the deadline notifies
        // nobody; both are noticed within about 100 ms.
        changed.wait_for (held, std::chrono::milliseconds (100));
    }

    readStopped = true;
    return -1;
}

void StreamedUnpack::run()
{
    UnpackedTree tree (folder, maxBytes, &cancel, startWriteback);
    ZipStreamReader reader ([this] (void* buffer, int size) { return readNext (buffer, size); });
    const auto streamed = tree.isOpen() ? reader.unpackInto (tree) : ZipStreamReader::Outcome::cannotStream;

    // What follows the entries (the central directory) is hashed too.
    std::vector<char> rest (1 << 20);
    // Runs even when the reader refused the archive or could not stream it, so the SHA-256 still
    // covers the whole file.
    while (readNext (rest.data(), static_cast<int> (rest.size())) > 0)
    {
    }

    if (readStopped)
    {
        // The download wrote the file again from its start: the whole new file is unpacked
        // once it is there, as is an archive the stream could not read.
        const std::lock_guard<std::mutex> held (lock);
        const bool wholeAnyway = restarted && ended && finalSize >= 0 && ! cancel && ! abandoned;
        // A timeout is tested first, so it gives refused even after a restart.
        result.outcome = timedOut ? Outcome::refused : (wholeAnyway ? Outcome::unpackAfterDownload : Outcome::stopped);
        return;
    }

    result.sha256 = digest.finish();

    switch (streamed)
    {
        case ZipStreamReader::Outcome::unpacked:
        {
            ZipDirectory directory;
            if (! directory.read (partial))
                result.outcome = Outcome::refused;
            else if (directory.hasFoldersKnownOnlyByAttributes())
                result.outcome = Outcome::unpackAfterDownload;
            else
                result.outcome = directory.settle (tree) ? Outcome::whole : Outcome::refused;
            // Filled in only after settle has accepted the tree, so other outcomes carry an empty
            // manifest.
            if (result.outcome == Outcome::whole)
                result.manifest = tree.manifest();
            break;
        }
        case ZipStreamReader::Outcome::cannotStream:
            result.outcome = Outcome::unpackAfterDownload;
            break;
        case ZipStreamReader::Outcome::refused:
            result.outcome = Outcome::refused;
            break;
        case ZipStreamReader::Outcome::stopped:
            result.outcome = Outcome::stopped;
            break;
    }
}
} // namespace vlm
