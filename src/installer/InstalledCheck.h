#pragma once

#include "installer/DiskLayout.h"
#include "installer/Registry.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    Checks an installed product against the manifest its install kept: a quick check of
    every file's presence and size (and every link's target), or a deep one that also reads
    every file and compares its SHA-256. It changes nothing; it only says which placed
    paths are missing or damaged, for a repair to put right.

    The check holds the product's operation lock, so an install or uninstall of the same
    product (in this process or another) is never taken for damage.
*/
class InstalledCheck
{
public:
    enum class Outcome
    {
        checked, // every entry was looked at
        nothingKept, // not installed, or installed without a manifest: nothing to check against
        busy, // an operation on the product is under way
        cancelled // stopped before the end (deep check)
    };

    struct Result
    {
        Outcome outcome = Outcome::nothingKept;
        juce::StringArray missing; // absolute paths of what is not there
        juce::StringArray damaged; // absolute paths of what is there but not as placed

        /** True when the product is wholly as its install placed it. */
        bool intact() const { return outcome == Outcome::checked && missing.isEmpty() && damaged.isEmpty(); }
    };

    /** Receives the fraction of the bytes to read that were read so far (deep check). */
    using Progress = std::function<void (double)>;

    InstalledCheck (const DiskLayout& layoutToUse, const Registry& registryToUse);

    /** Presence, kind and size of every file, target of every link. Reads no file's bytes. */
    Result quick (const juce::String& productId) const;

    /** The quick check, for a caller that already holds the product's operation lock. */
    Result quickWhileLocked (const juce::String& productId) const;

    /** The same, and the SHA-256 of every file whose size is right; stops at the next block
        once the flag is raised. */
    Result deep (const juce::String& productId, const Progress& progress, const std::atomic<bool>& cancel) const;

private:
    Result check (const juce::String& productId, bool readBytes, const Progress& progress, const std::atomic<bool>* cancel) const;
    Result compare (const juce::String& productId, bool readBytes, const Progress& progress, const std::atomic<bool>* cancel) const;

    const DiskLayout& layout;
    const Registry& registry;
};
