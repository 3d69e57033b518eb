#pragma once

#include "installer/DiskLayout.h"
#include "installer/FileActions.h"
#include "installer/InstallItem.h"
#include "installer/JournalSettler.h"
#include "installer/ManagedFolders.h"
#include "installer/PackageManifest.h"
#include "installer/Recovery.h"
#include "installer/Registry.h"

//==============================================================================
/**
    The second half of an install: verifies a package on disk, unpacks it, moves its items
    into their folders (through one administrator step when a folder needs it), records the
    product and removes what the new version supersedes. Every placement is journalled
    first, and ended through the journal settler, so recovery can complete or undo one that
    was cut short the same way.
*/
class Placement
{
public:
    /** What was unpacked while the package arrived, in an unpacking folder the placement
        then owns and removes. Value-initialise it ({}): nothing unpacked. */
    struct EarlyUnpack
    {
        juce::File folder;
        bool whole; // everything is there: no unpacking left to do
        bool refused; // the archive broke a rule: it is unreadable
        bool packageIsDownload; // the package is the hub's own partial download
        PackageManifest manifest; // when whole: what was unpacked
    };

    /** How many bytes a package of this size may unpack to. */
    static juce::int64 unpackLimitFor (juce::int64 packageSize);

    /** How long unpacking may take once the whole package is there. */
    static constexpr int unpackTimeoutMs = 120000;

    Placement (const DiskLayout& layoutToUse,
               const ManagedFolders& foldersToUse,
               const Registry& registryToUse,
               const FileActions& actionsToUse,
               const JournalSettler& settlerToUse,
               const Recovery& recoveryToUse);

    /** Installer::installFromFile: verifies and installs a package that is already on disk. */
    juce::String installFromFile (const juce::String& id,
                                  const juce::String& version,
                                  const juce::File& package,
                                  const juce::String& checksum,
                                  const juce::Array<InstallItem>& items,
                                  const InstallProgress& progress) const;

    /** Verifies, unpacks and places a package; the caller holds the product's operation lock.
        A known SHA-256 (hashed while downloading) spares reading the package again, and so
        does a package already unpacked while it downloaded: it is used only once the
        package is verified. With the verified manifest the service announced, what was
        unpacked must be exactly what it lists, and it is the manifest kept. */
    juce::String installPackage (const juce::String& id,
                                 const juce::String& version,
                                 const juce::File& package,
                                 const juce::String& checksum,
                                 const juce::Array<InstallItem>& items,
                                 const InstallProgress& progress,
                                 const std::atomic<bool>& cancel,
                                 const juce::String& knownSha256 = {},
                                 const EarlyUnpack& early = {},
                                 const PackageManifest* announced = nullptr) const;

    /** The person's message when the registry (or the journal before it) cannot be written. */
    static juce::String recordFailure();

    /** The person's message when an item cannot be moved into its place. */
    static juce::String cannotPlaceMessage (const juce::File& target);

    /** True when an item goes to the file system the unpacking happens on: its unpacked
        data is renamed into place, so writing it out early pays. Otherwise it is copied. */
    bool unpackedDataStays (const juce::Array<InstallItem>& items) const;

private:
    juce::String verifyPackage (const juce::File& package, const juce::String& checksum, const juce::Array<InstallItem>& items, const InstallProgress& progress, const juce::String& knownSha256) const;
    juce::String placeDirectly (const Journal& journal) const;
    juce::String placeWithPrivileges (const Journal& journal) const;

    const DiskLayout& layout;
    const ManagedFolders& folders;
    const Registry& registry;
    const FileActions& actions;
    const JournalSettler& settler;
    const Recovery& recovery;
};
