#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** One entry of a product's install list: what the engine's parts receive, without the engine
    itself (Installer::Item names the same type). */
struct InstallItem
{
    juce::String path; // relative, "/"-separated, inside the package
    juce::String to; // "vst3", "au", "app" or "reaktor"
};

/** Receives (fraction of the whole install, phase label); Installer::Progress names it too. */
using InstallProgress = std::function<void (double, const juce::String&)>;
