/*
 * Turns the registry's JSON object and the folders on disk into one value that later lookups read
 * from memory. read() builds it whole, and isStale() repeats only the stamp and folder checks.
 * Both list the folders through existingFolders(), in the installer's order, because the lists are
 * compared item by item.
 */
#include "hub/RegistrySnapshot.h"

RegistrySnapshot RegistrySnapshot::read (const Installer& installer)
{
    RegistrySnapshot snapshot;

    // Stamp first: a write that lands between the two reads then shows as a change at the
    // next check instead of going unnoticed.
    snapshot.stamp = vlm::stampOf (installer.getPaths().registry);
    snapshot.folders = existingFolders (installer.installFolders());
    snapshot.ensembleFolders = existingFolders ({ installer.getPaths().reaktor });

    const auto registry = installer.readRegistry();

    // A registry that is not an object leaves the entries empty, but the stamp and folders are
    // kept, so isStale() stays false until one of them changes.
    if (auto* object = registry.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
        {
            Entry entry;
            entry.version = property.value["version"].toString();

            // The registry is a file on disk: a relative path in it names nothing we placed.
            if (auto* paths = property.value["paths"].getArray(); paths != nullptr && ! paths->isEmpty())
            {
                // Only the first path is tried: when it is relative, firstFile stays empty even if
                // a later one is absolute.
                if (const auto text = paths->getFirst().toString(); juce::File::isAbsolutePath (text))
                    entry.firstFile = juce::File (text);

                for (const auto& path : *paths)
                    if (const auto text = path.toString(); juce::File::isAbsolutePath (text))
                        if (const auto folder = juce::File (text).getParentDirectory(); folder.isDirectory())
                            entry.folders.addIfNotAlreadyThere (folder.getFullPathName());
            }

            // A product without usable paths is still recorded, with its version but no file or
            // folder.
            snapshot.entries[property.name.toString()] = entry;
        }
    }

    return snapshot;
}

bool RegistrySnapshot::isStale (const Installer& installer) const
{
    return vlm::stampOf (installer.getPaths().registry) != stamp || existingFolders (installer.installFolders()) != folders
           || existingFolders ({ installer.getPaths().reaktor }) != ensembleFolders;
}

const RegistrySnapshot::Entry* RegistrySnapshot::find (const juce::String& productId) const
{
    const auto found = entries.find (productId);
    // The pointer leads into this snapshot's own map, so it must not outlive the snapshot.
    return found != entries.end() ? &found->second : nullptr;
}

juce::StringArray RegistrySnapshot::existingFolders (const juce::Array<juce::File>& candidates)
{
    juce::StringArray present;

    for (const auto& folder : candidates)
        if (folder != juce::File() && folder.isDirectory())
            present.add (folder.getFullPathName());

    return present;
}
