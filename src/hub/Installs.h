#pragma once

#include "hub/DoneNotices.h"
#include "hub/HubReport.h"
#include "hub/InstallHolds.h"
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
#include <optional>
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
    /** pausedDownloadsFile: where the downloads the person paused are kept between runs. */
    Installs (Api& apiToUse, const Installer& installerToUse, WorkLane& jobLane, HubReport& reportTo, juce::File pausedDownloadsFile);

    /** The product of the catalogue at this id and version; one with an empty id when the
        catalogue does not offer it. */
    using OfferedProduct = std::function<Product (const juce::String& productId, const juce::String& version)>;

    /** Completes or undoes, on the installs lane, what an earlier run left half done, then
        reads the registry again. Partial downloads are kept for resuming unless `offered`
        (called on the lane's thread) says the catalogue no longer has their version; without
        it, only age removes them. Those that `carryOn` finds in the catalogue wait to carry
        on (see retryWaiting), or stay paused when the person paused them. */
    void recoverInterrupted (Installer::OfferedVersion offered = nullptr, OfferedProduct carryOn = nullptr);

    //==============================================================================
    /** Installs or updates a product on the installs lane; nothing while its job runs. */
    void install (const Product& product);

    /** Installs the product's offered version again, fetching only what differs from what is
        installed and these files (absolute paths found damaged) when the host allows; it
        ends with "Réparé." then, or with a line saying the whole product came again. */
    void repair (const Product& product, const juce::StringArray& suspectFiles);

    /** The person's cancel: asks a running install of the product to stop, and its partial
        download to be thrown away once it has. A waiting one ends at once. */
    void cancel (const juce::String& productId);

    /** Starts again the installs that wait to carry on: the service or the package host asked
        for a pause (429, 503), the connection was lost, or an earlier run or session stopped
        them. Those whose pause has run out, or all of them when the person is looking (an
        activation of the window), once each. Call it while the hub is signed in and online.
        Cheap: the timer calls it. */
    void retryWaiting (juce::int64 nowMs, bool evenBeforeTheirTime);

    /** The person's pause: the running download stops and keeps its bytes, and the install
        stays paused, across restarts too, until resume() or cancel(). */
    void pause (const juce::String& productId);

    /** Carries on a paused install at once. */
    void resume (const juce::String& productId);

    /** Raises every cancel flag (the hub is closing), keeping the partial downloads for a
        later install to resume. */
    void cancelAll();

    /** The person signs out: running downloads stop, keep their bytes and wait to carry on
        at the next sign-in, as the waiting ones do. */
    void stopForSignOut();

    /** Uninstalls a product on the installs lane; nothing while its job runs. */
    void uninstall (const Product& product);

    /** Changes a product's job under the lock, creating it first when needed. */
    void setJob (const juce::String& productId, const std::function<void (Job&)>& change);

    /** A copy of the product's job, or a default one; creates nothing. */
    Job job (const juce::String& productId) const;

    /** Called on a lane thread when a job could not reach the service: the hub is offline
        until the service answers again. Set once, before the first job. */
    void whenUnreachable (std::function<void()> raiseOffline) { unreachable = std::move (raiseOffline); }

    /** Where the notifications of long installs that end while the window is not active
        go (DoneNotices). Set once, before the first job. */
    void notifyThrough (DoneNotices::Send sender) { done.sendThrough (std::move (sender)); }

    /** The window became active or stopped being so. */
    void setWindowActive (bool active) noexcept { done.setWindowActive (active); }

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
    DoneNotices done { report };

    mutable juce::CriticalSection lock; // guards the job table, the flag table and the snapshot
    std::map<juce::String, Job> jobTable;
    std::map<juce::String, std::unique_ptr<std::atomic<bool>>> cancelFlags;
    std::set<juce::String> discardOnEnd; // products whose install the person cancelled
    std::shared_ptr<const RegistrySnapshot> installed; // null until first read

    juce::CriticalSection reloadLock; // one registry read-and-replace at a time
    std::atomic<int> changes { 0 };

    InstallHolds holds; // the installs waiting to carry on, or paused
    std::map<juce::String, juce::StringArray> repairs; // the suspect files of each repair asked for; guarded by lock

    // The outcome of an install that ended; none when it is held, waiting or paused.
    std::optional<juce::String> installTask (const Product& product, const std::atomic<bool>& cancelFlag, bool carriedOn);
    void waitForServer (const Product& product, juce::int64 askedMs);
    void hold (const Product& product, InstallHolds::StopReason reason);
    void startAgain (const Product& product);
    const std::atomic<bool>* lowerCancelFlag (const juce::String& productId); // lock held
    void runInstall (const Product& product, const std::atomic<bool>* flag, bool carriedOn);
    std::function<void()> unreachable;

    juce::String endJob (const juce::String& productId, const juce::String& message, Job::OutcomeEnds ends = Job::OutcomeEnds::withNextTry);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Installs)
};
