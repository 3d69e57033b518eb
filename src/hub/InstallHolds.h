#pragma once

#include "hub/Backoff.h"
#include "hub/PausedDownloads.h"
#include "hub/Product.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

//==============================================================================
/**
    The installs that are held rather than running or ended: those waiting to carry on (the
    server asked for a pause, the connection was lost, the hub quit or signed out meanwhile)
    and those the person paused. It keeps the product each one starts again with, when a
    waiting one is due, the pauses of each product's tries, and the paused ones on disk.

    Safe to call from several threads, except the calls that say "disk", which belong on the
    installs lane.
*/
class InstallHolds
{
public:
    explicit InstallHolds (juce::File pausedFile);

    /** Holds the install until a pause drawn from the product's downloads backoff, at least
        askedMs (the server's Retry-After, or -1), has passed; returns when it is due. */
    juce::int64 waitAfterFailure (const Product& product, juce::int64 askedMs, juce::int64 nowMs);

    /** Holds the install until the hub can carry it on: signed in and online. */
    void waitToCarryOn (const Product& product);

    /** Holds the install as paused by the person, also on disk. Disk. */
    void pause (const Product& product);

    /** True when the person paused the product's download in an earlier run. Disk. */
    bool wasPausedBefore (const juce::String& productId) const;

    /** Takes off the list the waiting installs that are due (all waiting ones when
        evenBeforeTheirTime), to be started again. Paused ones stay. */
    std::vector<Product> takeDue (juce::int64 nowMs, bool evenBeforeTheirTime);

    /** Takes a paused install off the list, to be started again; false when it is not paused.
        The mark on disk goes with forgetPausedMark. */
    bool takePaused (const juce::String& productId, Product& product);

    /** Removes the mark on disk of a paused download. Disk. */
    void forgetPausedMark (const juce::String& productId);

    /** The install is no longer held, and its next failure starts from the first pause: it
        ended, or the person cancelled it. True when it was held. */
    bool release (const juce::String& productId);

    /** Asks for the running download to be held when it stops: paused by the person, or
        waiting to carry on after a sign-out. takeStopReason tells which, once. */
    enum class StopReason
    {
        none,
        pause,
        signOut
    };
    void holdWhenStopped (const juce::String& productId, StopReason reason);
    StopReason takeStopReason (const juce::String& productId);

    /** True while the product's install is held, waiting or paused. */
    bool isHeld (const juce::String& productId) const;

private:
    struct Held
    {
        Product product;
        bool paused = false;
        juce::int64 dueMs = 0; // 0: as soon as the hub can
    };

    const PausedDownloads pausedOnDisk;
    mutable std::mutex lock;
    std::map<juce::String, Held> held;
    std::map<juce::String, Backoff> failurePauses;
    std::map<juce::String, StopReason> stopReasons;
};
