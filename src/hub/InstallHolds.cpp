/*
 * Keeps at most one hold per product, and beside it the product's backoff and the reason its
 * running download was told to stop. A hold enters through waitAfterFailure, waitToCarryOn or
 * pause, each replacing the one before, and leaves through takeDue, takePaused or release. The
 * mutex guards these maps, while the paused marks on disk are read and written outside it.
 */
#include "hub/InstallHolds.h"

InstallHolds::InstallHolds (juce::File pausedFile)
    : pausedOnDisk (std::move (pausedFile))
{
}

juce::int64 InstallHolds::waitAfterFailure (const Product& product, juce::int64 askedMs, juce::int64 nowMs)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Made at the first failure and reused by later ones until release erases it.
    auto& pauses = failurePauses.try_emplace (product.id, Backoff::forDownloads()).first->second;
    // At least 1 ms is added, so a pause of 0 at 5000 gives 5001.
    const auto due = nowMs + juce::jmax (juce::int64 (1), pauses.pauseAfterFailure (Jitter::process(), askedMs));
    held.insert_or_assign (product.id, Held { product, false, due });
    return due;
}

void InstallHolds::waitToCarryOn (const Product& product)
{
    const std::lock_guard<std::mutex> guard (lock);
    held.insert_or_assign (product.id, Held { product, false, 0 });
}

void InstallHolds::pause (const Product& product)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        held.insert_or_assign (product.id, Held { product, true, 0 });
    }
    // A mark that cannot be written only costs the next start its pause: it carries on.
    pausedOnDisk.set (product.id, true);
}

bool InstallHolds::wasPausedBefore (const juce::String& productId) const
{
    return pausedOnDisk.read().contains (productId);
}

std::vector<Product> InstallHolds::takeDue (juce::int64 nowMs, bool evenBeforeTheirTime)
{
    std::vector<Product> due;
    const std::lock_guard<std::mutex> guard (lock);
    for (auto it = held.begin(); it != held.end();)
    {
        // A due time of 0 passes at the next call, since the clock stays above zero; one of 5001
        // is skipped at 5000 and taken at 5001.
        if (it->second.paused || (! evenBeforeTheirTime && nowMs < it->second.dueMs))
        {
            ++it;
            continue;
        }
        due.push_back (it->second.product);
        it = held.erase (it);
    }
    return due;
}

bool InstallHolds::takePaused (const juce::String& productId, Product& product)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = held.find (productId);
    // A waiting install is refused too, and product is then left untouched.
    if (found == held.end() || ! found->second.paused)
        return false;

    product = found->second.product;
    held.erase (found);
    return true;
}

void InstallHolds::forgetPausedMark (const juce::String& productId)
{
    pausedOnDisk.set (productId, false);
}

bool InstallHolds::release (const juce::String& productId)
{
    const std::lock_guard<std::mutex> guard (lock);
    failurePauses.erase (productId);
    stopReasons.erase (productId);
    // Only a hold counts for the result, even when a backoff or stop reason was erased.
    return held.erase (productId) > 0;
}

void InstallHolds::holdWhenStopped (const juce::String& productId, StopReason reason)
{
    const std::lock_guard<std::mutex> guard (lock);
    stopReasons[productId] = reason;
}

InstallHolds::StopReason InstallHolds::takeStopReason (const juce::String& productId)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = stopReasons.find (productId);
    if (found == stopReasons.end())
        return StopReason::none;

    const auto reason = found->second;
    // Erased once read, so it cannot hold a later run.
    stopReasons.erase (found);
    return reason;
}

bool InstallHolds::isHeld (const juce::String& productId) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return held.count (productId) > 0;
}
