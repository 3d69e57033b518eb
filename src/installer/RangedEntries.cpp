/*
 * Fetches chosen entries of a package by byte ranges and writes them into a folder, without
 * downloading the rest. The calling thread reads the tail and the central directory, checks them
 * against the manifest and plans the ranges. Worker threads then take ranges from a shared
 * counter, store each in a span file and write its entries into one UnpackedTree. The ETag of the
 * first answer ties the later requests to the same package. The first failure is kept and raises a
 * flag that stops the other workers, and the calling thread waits for them before it returns.
 */
#include "installer/RangedEntries.h"

#include "installer/FetchedSpan.h"
#include "installer/RangePlan.h"
#include "installer/RangeRequest.h"
#include "installer/SpanEntry.h"
#include "installer/UnpackedTree.h"
#include "installer/ZipDirectory.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
using Outcome = RangedEntries::Outcome;

constexpr int cancelPollMs = 20;

Outcome outcomeOf (RangeRequest::Outcome outcome)
{
    switch (outcome)
    {
        case RangeRequest::Outcome::done:
            return Outcome::fetched;
        case RangeRequest::Outcome::ignoresRanges:
            return Outcome::ignoresRanges;
        case RangeRequest::Outcome::packageChanged:
            return Outcome::packageChanged;
        case RangeRequest::Outcome::badAnswer:
            return Outcome::badAnswer;
        case RangeRequest::Outcome::cancelled:
            return Outcome::cancelled;
        case RangeRequest::Outcome::busy:
            return Outcome::busy;
        case RangeRequest::Outcome::connectionLost:
            return Outcome::connectionLost;
        case RangeRequest::Outcome::cannotWrite:
            return Outcome::cannotWrite;
        case RangeRequest::Outcome::failed:
            break;
    }
    return Outcome::failed;
}

// Returns true so that it can serve directly as a sink's answer.
bool append (std::vector<juce::uint8>& bytes, const void* data, size_t size)
{
    const auto* from = static_cast<const juce::uint8*> (data);
    bytes.insert (bytes.end(), from, from + size);
    return true;
}

/** One call's state, shared by the threads fetching its ranges. */
class Fetching
{
public:
    // Holds references only: the request, the progress callback and the cancel flag must outlive
    // the object.
    Fetching (const RangedEntries::Request& r, const RangedEntries::Progress& p, const std::atomic<bool>& c) : request (r), progress (p), cancel (c) {}

    // Meant for one call per object, as the counters, the failure and the next range are not
    // reset.
    RangedEntries::Result run()
    {
        const auto outcome = fetchAll();
        RangedEntries::Result result;
        // A raised cancel wins over whatever fetchAll found, even a finished fetch or a failure
        // that came first.
        result.outcome = cancel ? Outcome::cancelled : outcome;
        result.bytesReceived = received;
        result.retryAfterMs = result.outcome == Outcome::busy ? retryAfterMs : -1;
        return result;
    }

private:
    const RangedEntries::Request& request;
    const RangedEntries::Progress& progress;
    const std::atomic<bool>& cancel;
    const Downloader::Limits limits;

    // Raised by the first failure or on a cancel. Transfers and the tree watch it, so one flag
    // stops both.
    std::atomic<bool> abandon { false };
    std::atomic<juce::int64> received { 0 }, planned { 0 };
    // progressLock lets one thread report at a time, writeLock one worker write entries, and
    // failureLock guards the failure, its retry delay and workersRunning. fail may be called with
    // writeLock held, so writeLock must not be taken while holding failureLock.
    std::mutex progressLock, writeLock, failureLock;
    std::condition_variable workersDone;
    int workersRunning = 0;
    bool failedOnce = false;
    Outcome failure = Outcome::failed;
    juce::int64 retryAfterMs = -1;

    // Empty until the tail has answered, then left unchanged, which lets the workers read it
    // without a lock.
    juce::String etag;
    // Points into the request's manifest, which must stay unchanged during the fetch.
    std::map<juce::String, const PackageManifest::Entry*> listedInManifest;
    vlm::ZipDirectory directory;
    std::vector<RangePlan::Fetch> fetches;
    std::atomic<size_t> nextFetch { 0 };
    juce::int64 directoryOffset = 0;

    void report()
    {
        if (progress == nullptr)
            return;
        const std::lock_guard<std::mutex> guard (progressLock);
        // Both counters only grow and are read under the lock, so successive reports never go
        // backwards. The planned total rises as the directory and then the entries become known.
        progress (received, planned);
    }

    /** Keeps the first failure and stops every other transfer and write. */
    void fail (Outcome why, juce::int64 retryAfter = -1)
    {
        const std::lock_guard<std::mutex> guard (failureLock);
        if (! failedOnce)
        {
            failedOnce = true;
            failure = why;
            retryAfterMs = retryAfter;
        }
        // Raised after the failure is recorded, so that transfers cut short by it cannot take its
        // place.
        abandon = true;
    }

    /** Why a request of the tail or the directory stopped the fetch. */
    Outcome refusal (const RangeRequest::Result& answer)
    {
        // No lock: this runs before the workers start.
        retryAfterMs = answer.retryAfterMs;
        return outcomeOf (answer.outcome);
    }

    /** One range into memory or a span; its bytes counted as they come. */
    RangeRequest::Result get (RangeRequest::Range range, const RangeRequest::Sink& keep)
    {
        // Counts a piece only after it was kept, so refused bytes never show in the progress or
        // the result.
        const auto counted = [this, &keep] (const void* data, size_t size) {
            if (! keep (data, size))
                return false;
            received += static_cast<juce::int64> (size);
            report();
            return true;
        };
        return RangeRequest::get (request.url, range, request.packageSize, etag, counted, cancel, abandon, limits);
    }

    Outcome fetchAll()
    {
        // What can be refused without the network is refused first, here and in the check of the
        // wanted names below.
        if (request.manifest == nullptr || request.packageSize <= 0 || ! request.into.isDirectory())
            return Outcome::failed;
        for (const auto& entry : request.manifest->entries)
            listedInManifest[entry.path] = &entry;

        // A name given twice is kept once, in its first position; otherwise its entry would be
        // planned and written twice.
        juce::StringArray wanted;
        std::set<juce::String> named;
        for (const auto& name : request.wanted)
            if (named.insert (name).second)
                wanted.add (name);
        for (const auto& name : wanted)
            if (listedInManifest.count (name) == 0)
                return Outcome::failed;

        if (const auto read = readDirectory(); read != Outcome::fetched)
            return read;

        // agrees runs first: after it, each manifest entry is known to be in the directory with
        // the same kind and size, which the lookups by name in fetchEntries and work rely on.
        if (! RangePlan::agrees (directory, *request.manifest) || ! RangePlan::plan (directory, directoryOffset, wanted, fetches))
            return Outcome::directoryDisagrees;

        const auto bytes = RangePlan::bytesOf (fetches);
        // The bytes between merged spans count, the tail and directory already fetched do not.
        // With a share of 0.5 and a package of 100 MB, 60 MB of ranges is too much and exactly 50
        // MB is accepted.
        if (static_cast<double> (bytes) > request.maxShare * static_cast<double> (request.packageSize))
            return Outcome::tooMuch;

        planned += bytes;
        report();
        return fetchEntries();
    }

    /** The tail, then the directory (a second request when it starts before the tail). */
    Outcome readDirectory()
    {
        const auto size = request.packageSize;
        // A package no longer than tailBytes arrives whole here, with the tail starting at 0.
        const auto tailLength = juce::jmin (size, vlm::ZipDirectory::tailBytes);
        const auto tailFirst = size - tailLength;
        std::vector<juce::uint8> tail;
        tail.reserve (static_cast<size_t> (tailLength));

        planned += tailLength;
        report();
        const auto answer = get ({ tailFirst, size - 1 }, [&tail] (const void* data, size_t bytes) { return append (tail, data, bytes); });
        if (answer.outcome != RangeRequest::Outcome::done)
            return refusal (answer);
        // Never empty here: a first answer without a strong ETag does not end as done.
        etag = answer.etag;

        const auto* tailBytes = tail.data();
        // Lets locate read the package by absolute position. A read outside the tail fails instead
        // of causing another request; the end can be tested against size because done means the
        // tail came complete.
        const auto fromTail = [&] (juce::int64 position, void* into, size_t bytes) {
            if (position < tailFirst || position + static_cast<juce::int64> (bytes) > size)
                return false;
            std::memcpy (into, tailBytes + (position - tailFirst), bytes);
            return true;
        };

        vlm::ZipDirectory::Location where;
        if (! vlm::ZipDirectory::locate (fromTail, size, where))
            return Outcome::directoryDisagrees;
        directoryOffset = where.offset;

        // The directory's bytes: those before the tail fetched, the rest copied from it.
        std::vector<juce::uint8> listing;
        listing.reserve (static_cast<size_t> (where.size) + 1);
        if (where.offset < tailFirst)
        {
            // With the tail starting at 900000 and a directory of 50000 bytes at 880000, this
            // fetches 20000 bytes and the other 30000 are copied from the tail. A directory ending
            // before the tail is fetched whole, and inTail below is then zero or negative.
            const auto before = juce::jmin (tailFirst, where.offset + where.size) - where.offset;
            planned += before;
            report();
            const auto head = get ({ where.offset, where.offset + before - 1 }, [&listing] (const void* data, size_t bytes) { return append (listing, data, bytes); });
            if (head.outcome != RangeRequest::Outcome::done)
                return refusal (head);
        }
        const auto fromInTail = juce::jmax (where.offset, tailFirst);
        const auto inTail = where.offset + where.size - fromInTail;
        if (inTail > 0)
            append (listing, tailBytes + (fromInTail - tailFirst), static_cast<size_t> (inTail));

        // The listing must have exactly the located size and be readable as the located number of
        // entries before the directory is used.
        return listing.size() == static_cast<size_t> (where.size) && directory.readListing (listing.data(), listing.size(), where.count) ? Outcome::fetched
                                                                                                                                         : Outcome::directoryDisagrees;
    }

    /** A file name for a fetched range that no entry of the package can take. */
    juce::String spanFileName (size_t index) const
    {
        // Span files lie directly in the target folder, so only the first part of each path can
        // clash: "a/b.txt" takes the name "a".
        std::set<juce::String> topNames;
        for (const auto& [path, entry] : listedInManifest)
            topNames.insert (path.upToFirstOccurrenceOf ("/", false, false));

        auto name = ".ranged-" + juce::String (static_cast<juce::int64> (index)) + ".part";
        // An entry named ".ranged-0.part" turns the span's name into "..ranged-0.part". The names
        // taken are finite, so this ends, and the index keeps the workers' names apart.
        while (topNames.count (name) != 0)
            name = "." + name;
        return name;
    }

    Outcome fetchEntries()
    {
        juce::int64 fileBytes = 0;
        for (const auto& f : fetches)
            for (const auto& w : f.entries)
                fileBytes += listedInManifest.at (w.name)->size;

        // Shared by the workers and living in this frame, so they must be joined before it
        // returns. It watches abandon, not cancel.
        vlm::UnpackedTree tree (request.into, fileBytes, &abandon);
        if (! tree.isOpen())
            return Outcome::cannotWrite;

        // No more threads than ranges; with nothing wanted there are none, and the result is
        // fetched.
        const auto workers = juce::jmin (static_cast<size_t> (RangedEntries::maxInFlight), fetches.size());
        std::vector<std::thread> threads;
        // Set to the full number before the first thread starts, so that a worker finishing early
        // cannot bring it to zero while others are still to come.
        workersRunning = static_cast<int> (workers);
        for (size_t i = 0; i < workers; ++i)
            threads.emplace_back ([this, &tree] {
                work (tree);
                // The count changes under the lock the waiting thread uses, so the last worker's
                // notice cannot be missed.
                const std::lock_guard<std::mutex> guard (failureLock);
                --workersRunning;
                workersDone.notify_all();
            });

        // A cancel reaches the writes too, not only the transfers.
        {
            std::unique_lock<std::mutex> waiting (failureLock);
            while (workersRunning > 0)
            {
                if (cancel)
                    abandon = true;
                // Releases the lock while waiting, so workers can record failures and sign off. It
                // wakes when a worker ends or after cancelPollMs, to look at cancel again.
                workersDone.wait_for (waiting, std::chrono::milliseconds (cancelPollMs));
            }
        }
        // A count of zero means the work is over, not that the threads have ended; destroying a
        // joinable std::thread would terminate the program.
        for (auto& t : threads)
            t.join();

        const std::lock_guard<std::mutex> guard (failureLock);
        return failedOnce ? failure : Outcome::fetched;
    }

    void work (vlm::UnpackedTree& tree)
    {
        for (;;)
        {
            // The atomic increment gives each range to one worker. Counts past the end are
            // harmless, and after a failure no further range is begun.
            const auto index = nextFetch++;
            if (index >= fetches.size() || abandon)
                return;

            const auto& range = fetches[index];
            FetchedSpan span (request.into.getChildFile (spanFileName (index)), range.length());
            if (! span.isOpen())
                return fail (Outcome::cannotWrite);

            // The plan's end is exclusive and the request's last byte inclusive, hence the minus
            // one.
            const auto answer = get ({ range.first, range.end - 1 }, [&span] (const void* data, size_t bytes) { return span.append (data, bytes); });
            if (answer.outcome != RangeRequest::Outcome::done)
            {
                // Stopped by another's failure, this one adds nothing.
                if (! (answer.outcome == RangeRequest::Outcome::cancelled && abandon && ! cancel))
                    fail (outcomeOf (answer.outcome), answer.retryAfterMs);
                return;
            }

            // Downloads run side by side, but entries go into the tree one worker at a time. The
            // lock is declared after the span, so it is released before the span is destroyed.
            const std::lock_guard<std::mutex> guard (writeLock);
            for (const auto& wanted : range.entries)
            {
                // Package positions become positions in the span: for a range starting at 5000, an
                // entry from 6000 to 7500 lies at 1000 to 2500.
                const auto written = SpanEntry::write (span,
                                                       { wanted.header - range.first, wanted.end - range.first },
                                                       wanted.name,
                                                       directory.entries().at (wanted.name),
                                                       *listedInManifest.at (wanted.name),
                                                       tree);
                // Once abandon is up, a failed write may be just the effect of the stop, so it is
                // passed on as cancelled. After another worker's failure, fail keeps that first
                // reason.
                if (written != SpanEntry::Outcome::written)
                    return fail (abandon ? Outcome::cancelled : written == SpanEntry::Outcome::entryFailed ? Outcome::entryFailed
                                                                                                           : Outcome::cannotWrite);
            }
        }
    }

    JUCE_DECLARE_NON_COPYABLE (Fetching)
};
} // namespace

RangedEntries::Result RangedEntries::fetch (const Request& request, const Progress& progress, const std::atomic<bool>& cancel)
{
    // A new object for each call, so concurrent fetches share no state through it.
    Fetching fetching (request, progress, cancel);
    return fetching.run();
}
