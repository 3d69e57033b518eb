#pragma once

#include <juce_core/juce_core.h>

/** The state of a product's install or uninstall, as its card draws it. */
struct Job
{
    juce::String phase; // label of the current step while running
    double progress = 0.0; // 0.0 to 1.0
    bool running = false; // an install is queued or running
    juce::String message; // outcome of the last finished job: empty on success
};
