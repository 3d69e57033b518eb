#pragma once

#include "installer/InstallItem.h"
#include "installer/ManagedFolders.h"
#include "installer/PackageManifest.h"

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    What an install of a new package changes in an installed product, file by file: the
    entries of the package to fetch and place (new, changed, or found damaged on disk) and the
    placed files the new package no longer has. Worked out from the manifest the installed
    version kept and the one announced for the package; everything else stays untouched.

    Only a product whose items lie where the new package would place them, in folders the
    user may write, can change this way; any doubt makes it the whole package's business.
*/
struct PatchPlan
{
    /** One entry to fetch and place. */
    struct Change
    {
        juce::String packagePath; // where it lies in the package
        juce::File target; // where it goes
        PackageManifest::Entry entry; // what it must be (package path)
    };

    bool possible = false; // false: the whole package must be installed instead
    std::vector<Change> changes;
    juce::Array<juce::File> removals; // placed files (and links) the new package lacks
    juce::int64 changedBytes = 0; // the files of the changes

    juce::var entry; // the registry entry to record: the product's, with the new version
    juce::var manifest; // the manifest to keep: the new package's, as placed

    /** The plan for installing this version of a package whose manifest is `announced`
        (package paths) with these items, over what the registry records for the product
        (`recorded`: its entry, `kept`: the manifest its install kept). Files named in
        `suspect` (absolute paths) are fetched again even when unchanged. */
    static PatchPlan make (const PackageManifest& announced,
                           const juce::Array<InstallItem>& items,
                           const juce::String& version,
                           const juce::var& recorded,
                           const juce::var& kept,
                           const ManagedFolders& folders,
                           const juce::StringArray& suspect);

    /** The package paths of the changes, in the package's order. */
    juce::StringArray packagePaths() const;

    /** True when nothing is fetched and nothing removed. */
    bool changesNothing() const noexcept { return changes.empty() && removals.isEmpty(); }
};
