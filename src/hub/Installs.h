#pragma once

#include "hub/Backoff.h"
#include "hub/HubReport.h"
#include "hub/InstallState.h"
#include "hub/Job.h"
#include "hub/Product.h"
#include "hub/RegistrySnapshot.h"
#include "hub/WorkLane.h"
#include "installer/Installer.h"
#include "service/Api.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

//==============================================================================
/**
    Installs and uninstalls: one job record and one cancel flag per product, the tasks that
    drive the installer, and what the registry records, kept in memory for the interface.

    Jobs run on the installs lane (a few at once, the rest queued), so a long download or an
    open administrator prompt holds nothing else up. The registry and the install folders are
    read on a lane thread: at start, after each job, and when the files changed on disk.
*/
class Installs
{
public:
    Installs (Api& apiToUse, const Installer& installerToUse, WorkLane& jobLane, HubReport& reportTo);

    /** Completes or undoes, on the installs lane, what an earlier run left half done, then
        reads the registry again. Partial downloads are kept for resuming unless `offered`
        (called on the lane's thread) says the catalogue no longer has their version; without
        it, only age removes them. */
    void recoverInterrupted (Installer::OfferedVersion offered = nullptr);

    //==============================================================================
    /** Installs or updates a product on the installs lane; nothing while its job runs. */
    void install (const Product& product);

    /** The person's cancel: asks a running install of the product to stop, and its partial
        download to be thrown away once it has. A waiting one ends at once. */
    void cancel (const juce::String& productId);

    /** Starts again the installs that wait because the service or the package host asked for
        a pause (429, 503): those whose pause has run out, or all of them when the person is
        looking (an activation of the window), once each. Cheap: the timer calls it. */
    void retryWaiting (juce::int64 nowMs, bool evenBeforeTheirTime);

    /** Raises every cancel flag (the hub is closing, or the person signs out), keeping the
        partial downloads for a later install to resume; waiting installs end too. */
    void cancelAll();

    /** Uninstalls a product on the installs lane; nothing while its job runs. */
    void uninstall (const Product& product);

    /** Changes a product's job under the lock, creating it first when needed. */
    void setJob (const juce::String& productId, const std::function<void (Job&)>& change);

    /** A copy of the product's job, or a default one; creates nothing. */
    Job job (const juce::String& productId) const;

    /** Called on a lane thread when a job could not reach the service: the hub is offline
        until the service answers again. Set once, before the first job. */
    void whenUnreachable (std::function<void()> raiseOffline) { unreachable = std::move (raiseOffline); }

    /** The cause of these outcome messages is gone (the hub is online again, a session has
        begun): the messages go. True when one went. */
    bool forgetOutcomes (Job::OutcomeEnds cause);

    /** Removes the outcome messages that only inform and are due by this time on the hub's
        clock (PassingTime::personActs: the person acted). True when one went. */
    bool passOutcomes (juce::int64 nowMs);

    //==============================================================================
    /** What a card may offer for the product. In memory. */
    InstallState installState (const Product& product) const;

    /** The recorded version of the product, empty when it is not installed. In memory. */
    juce::String installedVersion (const juce::String& productId) const;

    /** The first recorded file of the product, or an empty File. In memory. */
    juce::File installedFile (const juce::String& productId) const;

    /** Which folders the row under the grid names. */
    enum class FolderRow
    {
        plugins, // the plug-in and application folders
        ensembles, // the Reaktor ensembles folder
        products // the folders holding the items of the products given
    };

    /** The install folders of a row that exist, as last seen, each once. In memory. */
    juce::StringArray presentInstallFolders (FolderRow row, const juce::StringArray& productIds = {}) const;

    /** Counts the changes of what the registry records and of the folders that exist. */
    int changeCount() const noexcept { return changes; }

    /** Reads the registry and the folders now, on the calling thread (disk). */
    void reloadInstalled();

    /** Reads the registry again when its file or the set of folders changed on disk (a few
        stats otherwise). Disk: lane threads. */
    void checkDisk();

private:
    Api& api;
    const Installer& installer;
    WorkLane& jobs;
    HubReport& report;

    mutable juce::CriticalSection lock; // guards the job table, the flag table and the snapshot
    std::map<juce::String, Job> jobTable;
    std::map<juce::String, std::unique_ptr<std::atomic<bool>>> cancelFlags;
    std::set<juce::String> discardOnEnd; // products whose install the person cancelled
    std::shared_ptr<const RegistrySnapshot> installed; // null until first read

    juce::CriticalSection reloadLock; // one registry read-and-replace at a time
    std::atomic<int> changes { 0 };

    // Installs waiting because the service or the package host shed load, with the pauses
    // of each product's tries; guarded by lock.
    std::map<juce::String, Product> waitingProducts;
    std::map<juce::String, Backoff> serverPauses;

    void installTask (const Product& product, const std::atomic<bool>& cancelFlag);
    void waitForServer (const Product& product, juce::int64 askedMs);
    std::function<void()> unreachable;

    void endJob (const juce::String& productId, const juce::String& message, Job::OutcomeEnds ends = Job::OutcomeEnds::withNextTry);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Installs)
};
