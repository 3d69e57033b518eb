#pragma once

#include "installer/AnnouncedManifest.h"
#include "installer/DiskLayout.h"
#include "installer/DownloadHold.h"
#include "installer/Downloader.h"
#include "installer/InstallItem.h"
#include "installer/InstallPatch.h"
#include "installer/ManagedFolders.h"
#include "installer/PackagePatch.h"
#include "installer/Placement.h"
#include "installer/Recovery.h"
#include "installer/SpaceCheck.h"

//==============================================================================
/**
    The download half of an install: fetches a product's package into its partial file
    (resuming a cut download of the same version), once every file system it will write to
    has room for it, checks its size and hands it to the placement.

    A partial download outlives a cancel, a failed transfer, a crash and the process: only
    discardPartialFiles, a fresh download of another version of the same product, bytes that
    cannot be the package, and the end of the install remove it.
*/
class PackageDownload
{
public:
    PackageDownload (const DiskLayout& layoutToUse,
                     const ManagedFolders& foldersToUse,
                     const Placement& placementToUse,
                     const PackagePatch& patcherToUse,
                     const Recovery& recoveryToUse,
                     const SpaceCheck& spaceToUse);

    /** The label of the download phase: "Téléchargement", translated. */
    static juce::String phaseLabel();

    /** Installer::install: downloads, verifies and installs one product version. */
    juce::String install (const juce::String& id,
                          const juce::String& version,
                          const juce::String& address,
                          juce::int64 expectedSize,
                          const juce::String& checksum,
                          const juce::Array<InstallItem>& items,
                          const InstallProgress& progress,
                          const std::atomic<bool>& cancel,
                          juce::int64 installedSize,
                          const TransferProgress& transfer,
                          DownloadHold* hold = nullptr,
                          const AnnouncedManifest& manifest = {},
                          InstallPatch* patch = nullptr) const;

    /** The person's message for a download that did not end whole, empty when it did; a host
        that shed load, or a connection lost, also fills in hold when given. */
    static juce::String stoppedMessage (const Downloader::Result& downloaded, DownloadHold* hold);

    /** Installer::discardPartialDownloads. */
    bool discardPartialFiles (const juce::String& id) const;

private:
    /** What one download left: the package's bytes, their SHA-256, and what was unpacked
        from them as they came. */
    struct Arrived
    {
        Downloader::Result download;
        juce::String sha256;
        Placement::EarlyUnpack early;
    };

    /** Downloads into the partial file, unpacking as the bytes arrive when the size is known. */
    Arrived fetch (const juce::String& id,
                   const juce::String& address,
                   const juce::File& partial,
                   juce::int64 expectedSize,
                   const juce::Array<InstallItem>& items,
                   const Downloader::Progress& report,
                   const std::atomic<bool>& cancel) const;

    const DiskLayout& layout;
    const ManagedFolders& folders;
    const Placement& placement;
    const PackagePatch& patcher;
    const Recovery& recovery;
    const SpaceCheck& space;
};
