#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Where a user's products go and where the hub downloads them, on Linux: the one
    definition that the hub's folders (Installer::Paths::defaults) and the administrator
    helper's scope (AdminScope) are both made from, so that they cannot disagree.

    The helper runs as root for another user, without that user's environment, so
    everything here is computed from a home folder and the few variables passed in.
*/
class InstallFolders
{
public:
    juce::File vst3, apps, reaktor; // destination folders
    juce::File documents; // the user's documents folder, which holds the Reaktor folder
    juce::File cache; // the user's cache folder, which holds the downloads
    juce::File downloads; // partial downloads and unpacking folders
    juce::Array<juce::File> legacyFolders; // the user's own folders of earlier installs
    juce::Array<juce::File> sharedLegacyFolders; // system folders other programs use too

    /** The folders of the user with this home. XDG_CACHE_HOME is read from the environment
        (a path from the root only); the documents folder is the one the desktop names in the
        home's ".config/user-dirs.dirs", read as JUCE reads it, else the home's "Documents". */
    static InstallFolders forHome (const juce::File& home, const juce::StringPairArray& environment);

    /** The variables forHome reads, as this process has them. */
    static juce::StringPairArray environmentOfThisProcess();

    /** The one variable the hub passes on to the administrator helper. */
    static constexpr const char* cacheVariable = "XDG_CACHE_HOME";

private:
    static juce::File documentsOf (const juce::File& home);
};
