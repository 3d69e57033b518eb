/*
 * Answers from lists fixed at construction: the folder of a destination key, whether a path lies
 * inside a folder the engine may change, and whether writing to a destination needs an
 * administrator.
 */
#include "installer/ManagedFolders.h"

ManagedFolders::ManagedFolders (std::vector<Destination> destinationsToUse,
                                juce::Array<juce::File> legacyFolders,
                                juce::File workFolder,
                                WriteAccess access)
    : destinations (std::move (destinationsToUse)),
      legacy (std::move (legacyFolders)),
      work (std::move (workFolder)),
      writeAccess (access != nullptr ? std::move (access) : WriteAccess ([] (const juce::File& f) { return f.hasWriteAccess(); }))
{
}

juce::File ManagedFolders::destinationFor (const juce::String& key) const
{
    for (const auto& d : destinations)
        if (d.key == key)
            return d.folder;
    return {};
}

bool ManagedFolders::contains (const juce::File& file) const
{
    // An empty File marks a destination this system does not have, so it is skipped and can vouch
    // for no path.
    for (const auto& d : destinations)
        if (d.folder != juce::File() && file.isAChildOf (d.folder))
            return true;

    for (const auto& folder : legacy)
        if (file.isAChildOf (folder))
            return true;

    return false;
}

bool ManagedFolders::holdsWork (const juce::File& file) const
{
    return work != juce::File() && file.isAChildOf (work);
}

bool ManagedFolders::needsAdministrator (const juce::File& destination) const
{
    auto folder = destination;
    // A destination not yet created is judged by its nearest existing ancestor: for /A/B/C with
    // just /A present, /A is tested. A root is its own parent, which ends the climb.
    while (! folder.exists() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    return ! writeAccess (folder);
}
