/*
 * Runs a deep check as a product's job and remembers what it found for a later repair. The message
 * thread claims the job and registers a cancel flag, then the lane does the reading and closes the
 * job with a line. One lock covers the flags and the findings, which both threads touch.
 */
#include "hub/Verification.h"

#include "core/Translations.h"
#include "hub/DamageWatch.h"

Verification::Verification (const Installer& installerToUse, Installs& installsToUse, WorkLane& laneToUse, HubReport& reportTo)
    : installer (installerToUse),
      installs (installsToUse),
      lane (laneToUse),
      report (reportTo)
{
}

void Verification::verify (const Product& product)
{
    // Like an install, one job at a time per product.
    bool started = false;
    // The callback tests and claims in one go; it must have run by the time setJob returns, as
    // started is read right after.
    installs.setJob (product.id, [&started] (Job& j) {
        if (j.running)
            return;
        j = { "Vérification"_u, 0.0, true, {} };
        started = true;
    });
    if (! started)
        return;

    // Shared by the map and the lane task, so the flag outlives its map entry. It is registered
    // before the task is queued, so a check still waiting can be cancelled too.
    auto flag = std::make_shared<std::atomic<bool>> (false);
    {
        const std::lock_guard<std::mutex> held (lock);
        cancelFlags[product.id] = flag;
    }
    report.markChanged();
    lane.run ([this, product, flag] { run (product, flag); });
}

void Verification::cancel (const juce::String& productId)
{
    const std::lock_guard<std::mutex> held (lock);
    if (const auto found = cancelFlags.find (productId); found != cancelFlags.end())
        *found->second = true;
}

void Verification::run (const Product& product, const std::shared_ptr<std::atomic<bool>>& cancelFlag)
{
    const auto result = installer.deepCheck (
        product.id,
        [this, id = product.id] (double fraction) {
        installs.setJob (id, [fraction] (Job& j) { j.progress = juce::jlimit (0.0, 1.0, fraction); });
        },
        *cancelFlag);

    {
        const std::lock_guard<std::mutex> held (lock);
        // Must come before the job is marked ended: a new verify could otherwise register its flag
        // first and lose it here, leaving cancel nothing to set.
        cancelFlags.erase (product.id);
        if (result.outcome == InstalledCheck::Outcome::checked)
        {
            // Only a completed check replaces the findings: an intact one empties them, a
            // cancelled or busy one leaves the earlier list.
            auto& damaged = lastFindings[product.id];
            damaged = result.missing;
            damaged.addArray (result.damaged);
        }
    }

    juce::String line;
    auto ends = Job::OutcomeEnds::withNextTry;
    switch (result.outcome)
    {
        case InstalledCheck::Outcome::checked:
            if (result.intact())
            {
                line = "Tous les fichiers sont intacts."_u;
                ends = Job::OutcomeEnds::inPassing;
            }
            else
            {
                line = DamageWatch::messageFor (result.missing.size() + result.damaged.size());
            }
            break;
        case InstalledCheck::Outcome::nothingKept:
            line = "Ce produit a été installé sans la liste de ses fichiers : rien à vérifier."_u;
            break;
        case InstalledCheck::Outcome::busy:
            line = "Une autre opération est en cours sur ce produit."_u;
            break;
        case InstalledCheck::Outcome::cancelled:
            line = "Annulé."_u;
            ends = Job::OutcomeEnds::inPassing;
            break;
    }

    const auto passes = ends == Job::OutcomeEnds::inPassing ? report.passingFromNow() : PassingTime();
    // Clearing running lets the next verify claim the product.
    installs.setJob (product.id, [&] (Job& j) { j = { {}, 0.0, false, line, ends, passes }; });
    report.markChanged();
}

void Verification::repair (const Product& product)
{
    // What a quick check finds, the install finds again itself: only what the last deep
    // check read wrong needs saying.
    juce::StringArray suspect;
    {
        const std::lock_guard<std::mutex> held (lock);
        if (const auto last = lastFindings.find (product.id); last != lastFindings.end())
            suspect = last->second;
    }
    // Called with a copy, after the lock is released; without findings the list is empty.
    installs.repair (product, suspect);
}

bool Verification::foundDamage (const Job& job)
{
    return ! job.running && DamageWatch::isDamageMessage (job.message);
}
