#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    The folders the engine may change: the destination of each key, the folders where
    copies of earlier installs may lie, and its work folder (downloads and unpacking). The
    one test of whether a path recorded on disk (in the registry or in a journal) is one the
    engine may touch, and the one judge of whether a destination needs administrator rights.
*/
class ManagedFolders
{
public:
    /** Tells whether the user may write into an existing folder. */
    using WriteAccess = std::function<bool (const juce::File& folder)>;

    /** A destination key ("vst3", "au", "app", "reaktor") and its folder; an empty File for a
        destination this system does not have. */
    struct Destination
    {
        juce::String key;
        juce::File folder;
    };

    ManagedFolders (std::vector<Destination> destinations,
                    juce::Array<juce::File> legacyFolders,
                    juce::File workFolder,
                    WriteAccess writeAccess);

    /** The folder of a destination key; an empty File for an unknown key or a folder this
        system does not have. */
    juce::File destinationFor (const juce::String& key) const;

    /** Where copies of earlier installs may lie. */
    const juce::Array<juce::File>& legacyFolders() const noexcept { return legacy; }

    /** Partial downloads and unpacking folders. */
    const juce::File& workFolder() const noexcept { return work; }

    /** True when the file lies strictly inside a destination folder or a folder of earlier
        installs: the only places where a recorded item may be moved or removed. */
    bool contains (const juce::File& file) const;

    /** True when the file lies strictly inside the work folder. */
    bool holdsWork (const juce::File& file) const;

    /** True when placing into this destination needs administrator rights, judged by its
        nearest existing folder. */
    bool needsAdministrator (const juce::File& destination) const;

private:
    std::vector<Destination> destinations;
    juce::Array<juce::File> legacy;
    juce::File work;
    WriteAccess writeAccess;
};
