#pragma once

#include <juce_core/juce_core.h>

/** What an install is told, and tells back, about fetching only part of a package. An
    install of a product whose installed version kept its manifest, with a manifest announced
    for the new package, fetches only the entries that differ (and those named suspect) by
    range requests into the package, when the host serves ranges; otherwise the whole
    package. */
struct InstallPatch
{
    /** Absolute paths of placed files found missing or damaged: fetched again even when the
        new version did not change them. */
    juce::StringArray suspectFiles;

    /** Out: only the entries that differ were fetched and placed; false after a whole install. */
    bool patched = false;

    /** Out: the bytes of the package received by range requests, tail and entries. */
    juce::int64 rangeBytes = 0;
};
