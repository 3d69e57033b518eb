#pragma once

#include "installer/DiskLayout.h"
#include "installer/DownloadHold.h"
#include "installer/InstallItem.h"
#include "installer/InstallPatch.h"
#include "installer/InstalledCheck.h"
#include "installer/ManagedFolders.h"
#include "installer/PackageManifest.h"
#include "installer/PatchPlacement.h"
#include "installer/SpaceCheck.h"

#include <atomic>
#include <optional>

//==============================================================================
/**
    An install that fetches only what differs: with the manifest the installed version kept
    and the one announced for the new package, the entries whose path, size, SHA-256 or mode
    changed (and the files found missing or damaged) come by range requests into the package,
    and are placed file by file through the journal; what the new package lacks goes.

    Whenever that cannot be done safely or cheaply (no kept manifest, items elsewhere, a
    folder that needs a password, a host that ignores ranges, more than three quarters of
    the package, an entry that fails its check), the whole package is installed instead.
    Answers that cannot be the package end the install, with nothing placed.
*/
class PackagePatch
{
public:
    PackagePatch (const DiskLayout& layoutToUse,
                  const ManagedFolders& foldersToUse,
                  const Registry& registryToUse,
                  const PatchPlacement& placementToUse,
                  const SpaceCheck& spaceToUse);

    /** Ranges may add up to this share of the package; beyond it the whole package comes. */
    static constexpr double maxShareOfPackage = 0.75;

    /** The label of a repair's phase: "Réparation", translated. */
    static juce::String repairPhase();

    /** Installs the version by patching the installed one; nothing when the whole package is
        to be installed instead, else how it ended (empty on success). The caller holds the
        product's operation lock. */
    std::optional<juce::String> install (const juce::String& id,
                                         const juce::String& version,
                                         const juce::String& address,
                                         juce::int64 packageSize,
                                         const juce::Array<InstallItem>& items,
                                         const PackageManifest& announced,
                                         const InstallProgress& progress,
                                         const TransferProgress& transfer,
                                         const std::atomic<bool>& cancel,
                                         DownloadHold* hold,
                                         InstallPatch* patch) const;

private:
    const DiskLayout& layout;
    const ManagedFolders& folders;
    const Registry& registry;
    const PatchPlacement& placement;
    const SpaceCheck& space;
};
