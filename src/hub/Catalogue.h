#pragma once

#include "core/FileSystem.h"
#include "hub/HubReport.h"
#include "hub/Product.h"
#include "hub/RefreshPlan.h"
#include "hub/WorkLane.h"
#include "service/Api.h"

#include <atomic>
#include <mutex>
#include <thread>

//==============================================================================
/**
    The catalogue and the news as last fetched, the catalogue cache that lets the hub start
    offline, and the mark of the newest news item the user has seen.

    Fetches run on the lane it is given; the cache is written there too. The news-seen mark
    is held in memory for the interface and written, or read back when another window wrote
    it, by syncNewsSeen() on a lane thread.
*/
class Catalogue
{
public:
    Catalogue (Api& apiToUse, WorkLane& laneToUse, HubReport& reportTo, juce::File cacheFileToUse, juce::File newsSeenFileToUse);

    /** Waits for the cache's reader, if one still runs. */
    ~Catalogue();

    /** The product array of a catalogue answer; void when the answer holds none. */
    static juce::var parseProducts (const juce::var& reply);

    /** Makes these products the catalogue (the ones with an id, in order). Any thread. */
    void adopt (const juce::var& productArray);

    /** Reads the catalogue cached on disk on a thread of its own, and adopts it if it is
        readable and no fetched catalogue was adopted first; marks a change when it does. A
        large cache's first products are adopted first, while the rest is parsed. Until the
        first adoption, products() waits for it. */
    void loadCache();

    /** Fetches the catalogue and the news on the lane; on failure keeps what is shown and
        raises offline. Each request names the version last received, so an unchanged
        catalogue costs no transfer. One fetch at a time: a call while one is queued or
        running does nothing. */
    void reload();

    /** Reloads when the last fetch began at least this long ago; nothing when none has run
        yet (the session's start fetches). Cheap: called on activations. */
    void reloadIfOlderThan (juce::int64 ageMs);

    /** A session began: its first fetch goes now, and the periodic refresh starts at a new
        random phase. */
    void sessionBegan();

    /** Fetches when the refresh plan says so: periodically while the service answers, after
        growing pauses drawn with jitter while it does not. An offline hub that owes the
        service a renewal asks with the renewal alone; once it is answered the hub is online,
        and the catalogue follows at a random phase of the period, so that hubs coming back
        together from an outage do not all fetch together. Cheap: the 4 Hz timer calls it. */
    void reloadWhenDue();

    /** Something else found no service (an install): the hub is offline, and the next look
        at the service follows the plan's pauses. askedMs: the service's Retry-After, or -1. */
    void markUnreachable (juce::int64 askedMs);

    /** The time of the next fetch the plan has planned; 0 when none. */
    juce::int64 nextPlannedFetch() const noexcept { return nextDueMs; }

    /** Replaces the refresh rules (tests shorten the period; the fleet benchmark compares). */
    void setRefreshRules (RefreshPlan::Rules rules);

    /** A copy of the catalogue, once the cache's first products are in, or as it is when the
        reader has not taken its first look within a moment. Any thread. */
    juce::Array<Product> products() const;

    /** A copy of the catalogue once the whole cache has been read. Threads that may wait. */
    juce::Array<Product> productsOnceCacheRead() const;

    /** A copy of the news, newest first. Any thread. */
    juce::Array<NewsItem> news() const;

    /** Counts the changes of the catalogue and the news. */
    int changeCount() const noexcept { return changes; }

    /** True when the newest news item is newer than the one last seen; false until the mark
        stored on disk has been read. In memory. */
    bool hasUnseenNews() const;

    /** Records the newest news item as seen, at once in memory and soon on disk. */
    void markNewsSeen();

    /** Writes a pending news-seen mark, or reads the one on disk when another window changed
        it. Disk: lane threads, and the owner once its lanes are closed. */
    void syncNewsSeen();

    /** The last catalogue request failed. */
    std::atomic<bool> offline { false };

private:
    Api& api;
    WorkLane& lane;
    HubReport& report;
    const juce::File cacheFile, newsSeenFile;

    mutable juce::CriticalSection lock; // guards the records below
    juce::Array<Product> productList;
    juce::Array<NewsItem> newsList;
    juce::int64 newsSeenAt = 0;
    bool newsSeenKnown = false;
    juce::int64 pendingNewsSeen = -1; // the mark still to be written, or -1

    juce::CriticalSection diskLock; // one sync at a time; guards the two below
    vlm::FileStamp newsSeenStamp;
    bool newsSeenRead = false;

    std::atomic<int> changes { 0 };

    // A large cache takes a while to parse: it is read beside the window's start, not before it.
    std::thread cacheReader;
    juce::WaitableEvent cacheFirstLook { true }, cacheSettled { true }; // signalled once a read took its look, or ended
    mutable std::atomic<bool> firstLookGivenUp { false }; // the first look came too late once: no more waits for it
    bool fetchedAdopted = false; // guarded by lock; a late cache never replaces a fetched catalogue

    void adoptProducts (const juce::var& productArray, bool fromCache);

    // The entity tags of the last answers adopted; in memory only, so a run's first fetch is whole.
    juce::String productsTag, newsTag; // guarded by lock
    std::atomic<bool> fetchQueued { false };
    std::atomic<bool> wholeFetchWanted { false }; // a probe would not do: someone waits for the catalogue
    std::atomic<juce::int64> lastFetchStartedMs { 0 };

    std::mutex planLock; // guards plan
    RefreshPlan plan { RefreshPlan::Rules() };
    std::atomic<juce::int64> nextDueMs { 0 }; // the plan's, for the timer

    void queueFetch (bool whole);
    void fetch (bool whole);
    void planAnswered();
    void planFailed (juce::int64 askedMs);
    bool fetchProducts();
    void fetchNews();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Catalogue)
};
