#include "hub/Installs.h"

#include "core/Translations.h"
#include "hub/DownloadOffer.h"
#include "hub/ServiceMessages.h"
#include "hub/TransferEstimate.h"
#include "hub/Version.h"

Installs::Installs (Api& apiToUse, const Installer& installerToUse, WorkLane& jobLane, HubReport& reportTo, juce::File pausedDownloadsFile)
    : api (apiToUse),
      installer (installerToUse),
      jobs (jobLane),
      report (reportTo),
      holds (std::move (pausedDownloadsFile))
{
}

void Installs::recoverInterrupted (Installer::OfferedVersion offered, OfferedProduct carryOn)
{
    // Not a task of the interface's, so not counted. Queued first on the lane, it starts
    // before any install touches the folders.
    jobs.runQuietly ([this, offered = std::move (offered), carryOn = std::move (carryOn)] {
        installer.recoverInterrupted (offered);
        reloadInstalled();

        // What an earlier run was downloading carries on, or stays paused when the person
        // paused it, as long as the catalogue still offers that version.
        if (carryOn == nullptr)
            return;
        for (const auto& kept : installer.keptDownloads())
        {
            const auto product = carryOn (kept.productId, kept.version);
            if (product.id.isNotEmpty() && ! job (product.id).running)
                hold (product, holds.wasPausedBefore (product.id) ? InstallHolds::StopReason::pause : InstallHolds::StopReason::signOut);
        }
    });
}

void Installs::repair (const Product& product, const juce::StringArray& suspectFiles)
{
    {
        const juce::ScopedLock sl (lock);
        if (jobTable[product.id].running)
            return;
        repairs[product.id] = suspectFiles;
    }
    install (product);
}

void Installs::install (const Product& product)
{
    const std::atomic<bool>* flag = nullptr;
    {
        const juce::ScopedLock sl (lock);

        // A running job keeps its flag as it is: a cancel or a pause asked for stands.
        auto& j = jobTable[product.id];
        if (j.running)
            return;

        flag = lowerCancelFlag (product.id);
        j = { "Préparation"_u, 0.0, true, {} };
        discardOnEnd.erase (product.id);
    }

    runInstall (product, flag, false);
}

const std::atomic<bool>* Installs::lowerCancelFlag (const juce::String& productId)
{
    // Each flag keeps its address for the whole run: entries are never erased.
    auto& owned = cancelFlags[productId];
    if (owned == nullptr)
        owned = std::make_unique<std::atomic<bool>> (false);
    *owned = false;
    return owned.get();
}

void Installs::runInstall (const Product& product, const std::atomic<bool>* flag, bool carriedOn)
{
    jobs.run ([this, product, flag, carriedOn] {
        const auto started = done.now();
        if (const auto outcome = installTask (product, *flag, carriedOn))
            done.installEnded (product.name.isNotEmpty() ? product.name : product.id, started, *outcome);
    });
}

juce::String Installs::endJob (const juce::String& productId, const juce::String& message, Job::OutcomeEnds ends)
{
    // Whatever stopped the job, the person's own cancel throws its partial download away.
    bool discard = false;
    {
        const juce::ScopedLock sl (lock);
        discard = discardOnEnd.erase (productId) > 0;
        repairs.erase (productId);
    }
    if (discard)
        installer.discardPartialDownloads (productId);

    // Whatever ended it, the next install starts from the first pause again, unpaused.
    holds.release (productId);
    holds.forgetPausedMark (productId);

    const auto passes = ends == Job::OutcomeEnds::inPassing ? report.passingFromNow() : PassingTime();
    setJob (productId, [&] (Job& j) { j = { {}, 0.0, false, message, ends, passes }; });
    report.markChanged();
    return message;
}

bool Installs::forgetOutcomes (Job::OutcomeEnds cause)
{
    bool forgotten = false;
    {
        const juce::ScopedLock sl (lock);
        for (auto& [id, j] : jobTable)
        {
            if (j.running || j.message.isEmpty() || j.messageEnds != cause)
                continue;

            j = {};
            forgotten = true;
        }
    }

    if (forgotten)
        report.markChanged();
    return forgotten;
}

bool Installs::passOutcomes (juce::int64 nowMs)
{
    bool passed = false;
    {
        const juce::ScopedLock sl (lock);
        for (auto& [id, j] : jobTable)
        {
            if (j.running || j.messageEnds != Job::OutcomeEnds::inPassing || ! j.messagePasses.isDueAt (nowMs))
                continue;

            j = {};
            passed = true;
        }
    }

    if (passed)
        report.markChanged();
    return passed;
}

std::optional<juce::String> Installs::installTask (const Product& product, const std::atomic<bool>& cancelFlag, bool carriedOn)
{
    const auto platform = vlm::platformKey();
    const auto reply = api.get ("/v1/download/" + Api::pathSegment (product.id) + "/" + Api::pathSegment (platform));

    // Shedding load, the service asked for a pause: the install waits for it, never an error.
    // So does a download carrying on by itself that finds no service yet.
    if (reply.status == 429 || reply.status == 503 || (carriedOn && reply.error == "network"))
    {
        if (reply.error == "network" && unreachable != nullptr)
            unreachable();
        waitForServer (product, reply.retryAfterMs);
        return std::nullopt;
    }

    if (! reply.ok())
    {
        // No answer at all: the hub is offline, and the line goes once it is online again.
        // A refused session: the line goes with the next sign-in.
        const auto ends = reply.error == "network"        ? Job::OutcomeEnds::whenOnline
                          : reply.error == "unauthorized" ? Job::OutcomeEnds::atSignIn
                                                          : Job::OutcomeEnds::withNextTry;
        auto message = endJob (product.id, vlm::messageForServiceError (reply.error), ends);

        if (ends == Job::OutcomeEnds::whenOnline && unreachable != nullptr)
            unreachable();
        return message;
    }

    const auto offer = DownloadOffer::read (reply.json, product, platform, api.baseAddress(), installer.installedVersion (product.id));
    if (offer.refusal.isNotEmpty())
        return endJob (product.id, offer.refusal);

    // The phases after the download have no transfer line.
    const auto downloading = Installer::downloadPhase();
    auto progress = [this, id = product.id, &downloading] (double fraction, const juce::String& label) {
        setJob (id, [&] (Job& j) {
            j.progress = fraction;
            j.phase = label;
            if (label != downloading)
                j.transfer = {};
            j.transfer.active = label == downloading;
        });
    };

    DownloadHold stoppedOnTheWay;

    // The speed and the time left are worked out here, on the install's thread, so that the
    // interface's refresh only reads them.
    TransferEstimate estimate;
    auto transfer = [this, id = product.id, &estimate, &downloading] (juce::int64 received, juce::int64 total) {
        estimate.add (received, juce::Time::getMillisecondCounterHiRes() / 1000.0);
        const Job::Transfer figures { true, received, total, estimate.bytesPerSecond(), estimate.secondsLeft (total) };

        // The figures and the share they make change together.
        setJob (id, [&] (Job& j) {
            j.transfer = figures;
            j.phase = downloading;
            if (total > 0)
                j.progress = juce::jlimit (0.0, 1.0, static_cast<double> (received) / static_cast<double> (total));
        });
    };

    InstallPatch patch;
    bool repairing = false;
    {
        const juce::ScopedLock sl (lock);
        if (const auto asked = repairs.find (product.id); asked != repairs.end())
        {
            repairing = true;
            patch.suspectFiles = asked->second;
        }
    }

    const auto outcome = installer.install (product.id, offer.version, offer.url, offer.size, offer.sha256, product.items, progress, cancelFlag, product.installedSize, transfer, &stoppedOnTheWay, offer.manifest, &patch);

    // Paused by the person, or stopped by a sign-out: held with its bytes, not ended.
    const auto stopReason = holds.takeStopReason (product.id);
    if (outcome == "Annulé."_u && stopReason != InstallHolds::StopReason::none)
    {
        hold (product, stopReason);
        return std::nullopt;
    }

    // The package host shed load, or the connection was lost: the bytes received stay for
    // the next try, after its pause.
    if (stoppedOnTheWay.reason != DownloadHold::Reason::none && ! cancelFlag)
    {
        waitForServer (product, stoppedOnTheWay.retryAfterMs);
        return std::nullopt;
    }

    // An install stopped on request (the person's cancel, a sign-out) only informs; any other
    // failure asks for a new try.
    const auto stopped = outcome == "Annulé."_u;

    // The card's new state and the end of its job show together.
    reloadInstalled();
    if (outcome.isEmpty() && repairing)
    {
        endJob (product.id, patch.patched ? "Réparé."_u : "Réparé. Le produit a été réinstallé en entier."_u, Job::OutcomeEnds::inPassing);
        return outcome; // installed
    }
    return endJob (product.id, outcome, stopped ? Job::OutcomeEnds::inPassing : Job::OutcomeEnds::withNextTry);
}

void Installs::waitForServer (const Product& product, juce::int64 askedMs)
{
    const auto due = holds.waitAfterFailure (product, askedMs, report.now());
    setJob (product.id, [due] (Job& j) {
        j.phase = "En attente"_u;
        j.running = true;
        j.waiting = true;
        j.paused = false;
        j.retryAtMs = due;
        j.message.clear();
        j.transfer = {};
    });
    report.markChanged();
}

void Installs::hold (const Product& product, InstallHolds::StopReason reason)
{
    const bool paused = reason == InstallHolds::StopReason::pause;
    if (paused)
        holds.pause (product);
    else
        holds.waitToCarryOn (product);

    // The share of the package kept, when its size is known (after a restart, the job has
    // no figures of its own yet).
    const auto kept = installer.partialDownloadFor (product.id, product.version).getSize();
    setJob (product.id, [paused, kept, &product] (Job& j) {
        j.phase = paused ? "En pause"_u : "En attente"_u;
        j.running = true;
        j.waiting = ! paused;
        j.paused = paused;
        j.retryAtMs = 0;
        j.message.clear();
        j.transfer = {};
        if (product.downloadSize > 0 && kept > 0)
            j.progress = juce::jlimit (0.0, 1.0, static_cast<double> (kept) / static_cast<double> (product.downloadSize));
    });
    report.markChanged();
}

void Installs::startAgain (const Product& product)
{
    const std::atomic<bool>* flag = nullptr;
    {
        const juce::ScopedLock sl (lock);
        flag = lowerCancelFlag (product.id);

        auto& j = jobTable[product.id];
        j.waiting = false;
        j.paused = false;
        j.running = true;
        j.phase = "Préparation"_u;
    }
    runInstall (product, flag, true);
}

void Installs::retryWaiting (juce::int64 nowMs, bool evenBeforeTheirTime)
{
    const auto due = holds.takeDue (nowMs, evenBeforeTheirTime);
    for (const auto& product : due)
        startAgain (product);

    if (! due.empty())
        report.markChanged();
}

void Installs::pause (const juce::String& productId)
{
    const juce::ScopedLock sl (lock);
    const auto found = cancelFlags.find (productId);
    if (found == cancelFlags.end() || ! jobTable[productId].running || holds.isHeld (productId))
        return;

    // The download stops at its next check and keeps its bytes; a placement already begun
    // does not stop, and the install then ends as usual.
    holds.holdWhenStopped (productId, InstallHolds::StopReason::pause);
    *found->second = true;
}

void Installs::resume (const juce::String& productId)
{
    Product product;
    if (! holds.takePaused (productId, product))
        return;

    startAgain (product);
    report.markChanged();
}

void Installs::cancel (const juce::String& productId)
{
    const juce::ScopedLock sl (lock);
    if (const auto found = cancelFlags.find (productId); found != cancelFlags.end())
    {
        *found->second = true;
        discardOnEnd.insert (productId);
    }
    holds.takeStopReason (productId); // a pause asked for just before is overtaken

    // A held install has no task to see the flag: it ends on the lane, which throws its
    // partial download away off the message thread.
    if (holds.release (productId))
        jobs.run ([this, productId] { endJob (productId, "Annulé."_u, Job::OutcomeEnds::inPassing); });
}

void Installs::cancelAll()
{
    const juce::ScopedLock sl (lock);
    for (auto& [id, flag] : cancelFlags)
        *flag = true;
}

void Installs::stopForSignOut()
{
    const juce::ScopedLock sl (lock);
    for (auto& [id, flag] : cancelFlags)
    {
        if (jobTable[id].running && ! holds.isHeld (id))
            holds.holdWhenStopped (id, InstallHolds::StopReason::signOut);
        *flag = true;
    }
}

void Installs::uninstall (const Product& product)
{
    {
        const juce::ScopedLock sl (lock);

        // Like an install, one at a time per product: a second press while the first waits
        // for the administrator's password must not queue a second removal.
        auto& j = jobTable[product.id];
        if (j.running)
            return;

        j = { "Désinstallation"_u, 0.0, true, {} };
    }

    jobs.run ([this, id = product.id] {
        const auto outcome = installer.uninstall (id);
        reloadInstalled();
        endJob (id, outcome);
    });
}

void Installs::setJob (const juce::String& productId, const std::function<void (Job&)>& change)
{
    const juce::ScopedLock sl (lock);
    change (jobTable[productId]);
}

Job Installs::job (const juce::String& productId) const
{
    const juce::ScopedLock sl (lock);
    const auto found = jobTable.find (productId);
    return found != jobTable.end() ? found->second : Job();
}

//==============================================================================
InstallState Installs::installState (const Product& product) const
{
    const auto version = installedVersion (product.id);

    if (version.isEmpty())
        return product.onMac ? InstallState::notInstalled : InstallState::unavailable;

    return vlm::isNewerVersion (product.version, version) ? InstallState::updateAvailable : InstallState::installed;
}

juce::String Installs::installedVersion (const juce::String& productId) const
{
    const juce::ScopedLock sl (lock);
    const auto* entry = installed != nullptr ? installed->find (productId) : nullptr;
    return entry != nullptr ? entry->version : juce::String();
}

juce::File Installs::installedFile (const juce::String& productId) const
{
    const juce::ScopedLock sl (lock);
    const auto* entry = installed != nullptr ? installed->find (productId) : nullptr;
    return entry != nullptr ? entry->firstFile : juce::File();
}

juce::StringArray Installs::presentInstallFolders (FolderRow row, const juce::StringArray& productIds) const
{
    const juce::ScopedLock sl (lock);
    if (installed == nullptr)
        return {};

    if (row == FolderRow::plugins)
        return installed->presentFolders();
    if (row == FolderRow::ensembles)
        return installed->presentEnsembleFolders();

    juce::StringArray folders;
    for (const auto& id : productIds)
        if (const auto* entry = installed->find (id))
            for (const auto& folder : entry->folders)
                folders.addIfNotAlreadyThere (folder);
    return folders;
}

void Installs::reloadInstalled()
{
    // Two readers may race (a finished job, the periodic check): one at a time, so an older
    // read never replaces a newer one.
    const juce::ScopedLock reading (reloadLock);
    auto fresh = std::make_shared<const RegistrySnapshot> (RegistrySnapshot::read (installer));

    const juce::ScopedLock sl (lock);
    const auto changed = installed == nullptr || ! installed->sameContentAs (*fresh);
    installed = std::move (fresh);

    if (changed)
    {
        ++changes;
        report.markChanged();
    }
}

void Installs::checkDisk()
{
    std::shared_ptr<const RegistrySnapshot> current;
    {
        const juce::ScopedLock sl (lock);
        current = installed;
    }

    // Another hub (or a person) may have changed the registry or the folders.
    if (current == nullptr || current->isStale (installer))
        reloadInstalled();
}
