#pragma once

#include "core/FileSystem.h"
#include "installer/Installer.h"

#include <map>

//==============================================================================
/**
    What the registry recorded when it was last read, and which install folders existed
    then. The interface asks it for every card four times a second, so only read() touches
    the disk; the rest are lookups in memory.
*/
class RegistrySnapshot
{
public:
    /** One recorded product. */
    struct Entry
    {
        juce::String version;
        juce::File firstFile; // an empty File when none is recorded
        juce::StringArray folders; // those holding its recorded items that existed, each once

        bool operator== (const Entry& other) const { return version == other.version && firstFile == other.firstFile && folders == other.folders; }
    };

    /** Reads the registry file and checks the destination folders. Disk: pool threads only. */
    static RegistrySnapshot read (const Installer& installer);

    /** True when the registry file or the set of folders differ from what this snapshot saw.
        Stats a few paths; pool threads only. */
    bool isStale (const Installer& installer) const;

    /** The product's entry, or nullptr when it is not recorded. */
    const Entry* find (const juce::String& productId) const;

    /** The plug-in and application folders that existed when the snapshot was taken. */
    const juce::StringArray& presentFolders() const noexcept { return folders; }

    /** The ensembles folder, when it existed then. */
    const juce::StringArray& presentEnsembleFolders() const noexcept { return ensembleFolders; }

    /** True when both say the same about products and folders, whatever the file stamps. */
    bool sameContentAs (const RegistrySnapshot& other) const
    {
        return entries == other.entries && folders == other.folders && ensembleFolders == other.ensembleFolders;
    }

private:
    std::map<juce::String, Entry> entries;
    juce::StringArray folders, ensembleFolders;
    vlm::FileStamp stamp;

    static juce::StringArray existingFolders (const juce::Array<juce::File>& candidates);
};
