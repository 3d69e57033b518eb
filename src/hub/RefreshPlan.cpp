#include "hub/RefreshPlan.h"

RefreshPlan::Rules RefreshPlan::lockstep()
{
    Rules rules;
    rules.periodSpread = 0;
    rules.randomPhase = false;
    rules.retries = { 60000, 60000, false, false };
    return rules;
}

RefreshPlan::RefreshPlan (Rules rulesToUse)
    : plan (rulesToUse),
      retries (plan.retries)
{
}

void RefreshPlan::answered (juce::int64 now, Jitter& jitter)
{
    retries.reset();

    const bool newPhase = std::exchange (starting, false) && plan.randomPhase;
    const auto wait = newPhase ? jitter.upTo (plan.periodMs) : jitter.around (plan.periodMs, plan.periodSpread);
    due = now + juce::jmax (juce::int64 (1), wait);
}

void RefreshPlan::failed (juce::int64 now, Jitter& jitter, juce::int64 askedMs)
{
    // The answer that ends the failures begins a new phase: hubs brought back together by
    // the end of an outage do not stay together.
    starting = true;
    due = now + juce::jmax (juce::int64 (1), retries.pauseAfterFailure (jitter, askedMs));
}
