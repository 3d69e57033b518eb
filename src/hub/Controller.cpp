#include "hub/Controller.h"

#include "core/SupportFolder.h"
#include "hub/ServiceMessages.h"
#include "hub/Version.h"
#include "installer/AdminRunner.h"

#include <algorithm>

namespace
{
// The timer looks for marked changes every 50 ms and broadcasts at the latest every fifth
// tick (4 Hz); every twentieth tick (once a second) a lane looks at the files on disk.
constexpr int tickMs = 50;
constexpr int broadcastTicks = 5;
constexpr int diskCheckTicks = 20;

// What a closing hub waits for: installs have been told to stop and answer within a poll of
// their download; requests and store writes are short.
constexpr int installCloseMs = 900;

/** Closes a lane, and when its running tasks outlast the deadline, waits for them to end:
    what they work on is destroyed right after. */
void closeLane (WorkLane& lane, int waitMs)
{
    if (! lane.close (waitMs))
        lane.close (WorkLane::untilTasksEnd);
}
} // namespace

Controller::Controller()
    : Controller (HubEnvironment::system())
{
}

Controller::Controller (Installer installerToUse)
    : Controller (HubEnvironment::system (std::move (installerToUse)))
{
}

Controller::Controller (HubEnvironment outside)
    : api (std::move (outside.serviceAddress), std::move (outside.transport)),
      installer (std::move (outside.installer)),
      report (std::move (outside.clock)),
      session (
          api,
          requestLane,
          storeLane,
          report,
          [this] { sessionStarted(); },
          [this] { catalogue.offline = true; }),
      catalogue (api, requestLane, report, vlm::supportFolder().getChildFile ("catalog.cache.json"), vlm::supportFolder().getChildFile ("news.seen")),
      installs (api, installer, installLane, report, vlm::supportFolder().getChildFile ("downloads.paused.json")),
      damageWatch (installer, requestLane, report, [this] (const juce::String& id, int damaged) { showDamage (id, damaged); })
{
    session.setCredentialStore (std::move (outside.credentials));
    installs.notifyThrough (std::move (outside.notifier));

    // A job that found no service makes the hub offline: the service is then asked again
    // after the plan's pauses, and its answer tells that it is back.
    installs.whenUnreachable ([this] {
        catalogue.markUnreachable (-1);
        report.markChanged();
    });

    // A marked change (a session opened, a catalogue arrived, a job ended) is broadcast at
    // once rather than at the next tick.
    report.setWaker ([this] { triggerAsyncUpdate(); });

    catalogue.loadCache();

    // The registry is read first, so that cards know their state before a slow recovery ends.
    queueDiskCheck();

    // Kept partial downloads of versions the cached catalogue still offers wait for their
    // next install; the others go. Without a cache nothing is known to be withdrawn. Asked on
    // the install lane, which waits for the cache there rather than here.
    // What was downloading when the hub last stopped carries on once it is signed in and
    // online again, unless the person paused it.
    installs.recoverInterrupted (
        [this] (const juce::String& id, const juce::String& version) {
        const auto cached = catalogue.productsOnceCacheRead();
        return cached.isEmpty()
               || std::any_of (cached.begin(), cached.end(), [&] (const Product& p) { return p.id == id && p.version == version; });
        },
        [this] (const juce::String& id, const juce::String& version) {
        for (const auto& p : catalogue.productsOnceCacheRead())
            if (p.id == id && p.version == version)
                return p;
        return Product();
    });

    startTimer (tickMs);
}

Controller::~Controller()
{
    stopTimer();

    // From here no queued request or store call starts, even one whose turn comes while the
    // installs are being stopped below; those already running are waited for further down.
    // Before the flag, so that a task that ends when it sees it frees no thread for them.
    requestLane.stopQueueing();
    storeLane.stopQueueing();
    closing = true;

    // Installs stop at their next check; an administrator prompt still open is withdrawn,
    // and whatever step it had begun is completed or undone by the next start's recovery.
    installs.cancelAll();
    AdminRunner::withdrawAll();
    if (! installLane.close (juce::jmin (installCloseMs, longestCloseWaitMs)))
        closeLane (installLane, longestCloseWaitMs);
    AdminRunner::allowAgain();
    closeLane (requestLane, longestCloseWaitMs);
    closeLane (storeLane, longestCloseWaitMs);

    // A news mark that never got its turn on a lane is kept all the same.
    catalogue.syncNewsSeen();
}

void Controller::timerCallback()
{
    session.retryResumeWhenDue();
    if (signedIn && ! session.isResuming())
    {
        catalogue.reloadWhenDue();
        if (! offline)
            installs.retryWaiting (report.now(), false);
    }

    followUpdateAll();
    forgetOutcomesOfGoneCauses();

    // Once the registry has been read, a look at the installed files, as at each activation.
    if (! lookedForDamageAtStart && installs.changeCount() > 0)
    {
        lookedForDamageAtStart = true;
        lookForDamage();
    }

    if (report.expirePassingNotice())
        report.markChanged();
    installs.passOutcomes (report.now());

    if (++ticksSinceDiskCheck >= diskCheckTicks)
    {
        ticksSinceDiskCheck = 0;
        queueDiskCheck();
    }

    if (report.takeChange() || ++ticksSinceBroadcast >= broadcastTicks)
    {
        ticksSinceBroadcast = 0;
        sendChangeMessage();
    }
}

void Controller::handleAsyncUpdate()
{
    if (! closing && report.takeChange())
    {
        ticksSinceBroadcast = 0;
        sendSynchronousChangeMessage();
    }
}

void Controller::personActed()
{
    if (report.dismissPassingNotice())
        report.markChanged();

    // An update of all counts its failures from the jobs' messages: it looks before they go.
    followUpdateAll();
    installs.passOutcomes (PassingTime::personActs);
}

void Controller::sessionStarted()
{
    // Told to the timer, which forgets the lines of expired sessions after the update of all
    // has looked at them.
    sessionBegan = true;
    catalogue.sessionBegan();
}

void Controller::followUpdateAll()
{
    if (const auto summary = updateAllRun.poll ([this] (const juce::String& id) { return installs.job (id); }); summary.isNotEmpty())
        inform (summary);
}

void Controller::forgetOutcomesOfGoneCauses()
{
    const bool nowOffline = offline;
    if (wasOffline && ! nowOffline)
        installs.forgetOutcomes (Job::OutcomeEnds::whenOnline);
    wasOffline = nowOffline;

    if (sessionBegan.exchange (false))
        installs.forgetOutcomes (Job::OutcomeEnds::atSignIn);
}

void Controller::queueDiskCheck()
{
    // At most one check waits or runs; a busy lane only delays it.
    if (closing || diskCheckQueued.exchange (true))
        return;

    requestLane.runQuietly ([this] {
        catalogue.syncNewsSeen();
        installs.checkDisk();
        diskCheckQueued = false;
    });
}

void Controller::run (std::function<void()> task)
{
    // Once the destructor has begun, no task may queue another one behind its back.
    if (! closing)
        requestLane.run (std::move (task));
}

juce::String Controller::platform()
{
    return vlm::platformKey();
}

juce::String Controller::messageFor (const juce::String& code)
{
    return vlm::messageForServiceError (code);
}

bool Controller::isNewer (const juce::String& a, const juce::String& b)
{
    return vlm::isNewerVersion (a, b);
}

void Controller::revealInstalled (const Product& product) const
{
    const auto file = installs.installedFile (product.id);

    if (file.exists() && showFolder != nullptr)
        showFolder (file.isDirectory() ? file : file.getParentDirectory());
}

void Controller::updateAll()
{
    const auto due = productsWithUpdates();
    if (due.isEmpty() || ! updateAllRun.start (due))
        return;

    for (const auto& product : due)
        installs.install (product);
    report.markChanged();
}

Controller::UpdateAllProgress Controller::updateAllProgress() const
{
    return { updateAllRun.finished(), updateAllRun.total() };
}

void Controller::signOut()
{
    session.signOut();

    // Downloads stop with their bytes kept, and carry on at the next sign-in; a placement
    // finishes.
    installs.stopForSignOut();
}

void Controller::windowActivated()
{
    // The person is looking: whatever waits for the service tries now, whatever its pause.
    lookForDamage();
    session.retryResumeNow();
    if (! signedIn || session.isResuming())
        return;

    installs.retryWaiting (report.now(), true);

    if (offline)
        catalogue.reload();
    else
        catalogue.reloadIfOlderThan (refreshIntervals.afterActivationMs);
}

void Controller::setRefreshIntervals (RefreshIntervals intervals)
{
    refreshIntervals = intervals;

    RefreshPlan::Rules rules;
    rules.periodMs = intervals.periodMs;
    catalogue.setRefreshRules (rules);
}

juce::Array<Product> Controller::productsWithUpdates() const
{
    juce::Array<Product> found;
    for (const auto& product : getProducts())
        if (installState (product) == InstallState::updateAvailable)
            found.add (product);
    return found;
}

void Controller::lookForDamage()
{
    juce::StringArray installed;
    for (const auto& product : getProducts())
        if (installs.installedVersion (product.id).isNotEmpty())
            installed.add (product.id);
    damageWatch.lookSoon (installed);
}

void Controller::showDamage (const juce::String& productId, int damagedFiles)
{
    // The line says what the files are like now: it comes when some are missing or damaged,
    // and goes when a later look finds them whole. It never replaces another job's line.
    const auto text = damagedFiles > 0 ? DamageWatch::messageFor (damagedFiles) : juce::String();
    bool changed = false;
    installs.setJob (productId, [&] (Job& j) {
        const bool ours = j.message.isEmpty() || DamageWatch::isDamageMessage (j.message);
        if (j.running || ! ours || j.message == text)
            return;
        j.message = text;
        j.messageEnds = Job::OutcomeEnds::withNextTry;
        changed = true;
    });

    if (changed)
        report.markChanged();
}
