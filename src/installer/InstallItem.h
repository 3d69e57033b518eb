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

/** Receives (share of the package in hand, phase label): while downloading, the share of the
    package's bytes received; 1.0 in the phases after the download, which only change the
    label. Installer::Progress names it too. */
using InstallProgress = std::function<void (double, const juce::String&)>;

/** Receives, while downloading, (bytes of the package in hand, kept ones of a cut download
    included; the package's size, 0 while unknown). Installer::Transfer names it too. */
using TransferProgress = std::function<void (juce::int64, juce::int64)>;
