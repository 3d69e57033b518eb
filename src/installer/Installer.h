#pragma once

#include "installer/AdminOperations.h"
#include "installer/AnnouncedManifest.h"
#include "installer/DiskLayout.h"
#include "installer/DownloadHold.h"
#include "installer/FileActions.h"
#include "installer/InstallItem.h"
#include "installer/InstallPatch.h"
#include "installer/InstalledCheck.h"
#include "installer/ManagedFolders.h"
#include "installer/Registry.h"
#include "installer/SpaceCheck.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    The install engine: downloads a product's package, verifies it, unpacks it, places its
    items in the system's folders and keeps the registry of what it placed.

    Every operation returns a String: empty on success, otherwise the message for the user.
    The object holds its folders and two replaceable system services; everything else it
    knows is on disk. Each operation is done by a part made for the call (the download, the
    placement, the uninstall, the recovery), which is given only the small owners it needs:
    the names on disk, the folders, the registry and the file actions.
*/
class Installer
{
public:
    /** The folders the installer works with. An empty File means the destination does not exist. */
    struct Paths
    {
        juce::File vst3, au, apps, reaktor;
        juce::File downloads; // partial downloads and unpacking folders
        juce::File registry; // installed.json
        juce::Array<juce::File> legacyFolders; // where copies of earlier installs may lie

        /** This system's folders. */
        static Paths defaults();
    };

    /** One entry of a product's install list. */
    using Item = InstallItem;

    /** Receives (share of the package in hand, phase label). */
    using Progress = InstallProgress;

    /** Receives the download's bytes in hand and the package's size as they arrive. */
    using Transfer = TransferProgress;

    /** Tells the free space of the file system holding a folder. */
    using FreeSpace = SpaceCheck::FreeSpace;

    /** Performs file operations with administrator rights, and says how that ended. */
    using AdminRunner = FileActions::AdminStep;

    /** Tells whether the user may write into an existing folder. */
    using WriteAccess = ManagedFolders::WriteAccess;

    /** Tells whether the catalogue still offers this version of this product. */
    using OfferedVersion = std::function<bool (const juce::String& productId, const juce::String& version)>;

    /** An installer for these folders. Without an admin runner, privileged steps go through
        runAsAdmin; without a write-access test or a free-space query, the file system's own
        answers count. */
    explicit Installer (Paths paths,
                        AdminRunner adminRunner = nullptr,
                        WriteAccess writeAccess = nullptr,
                        FreeSpace freeSpace = nullptr);

    //==============================================================================
    /** True for a relative, "/"-separated item path without empty, "." or ".." parts, as the
        unpacking rules define it (vlm::UnpackedTree::isItemPath). */
    static bool safeRelativePath (const juce::String& path);

    /** The folder of a destination key ("vst3", "au", "app", "reaktor"); an empty File for an
        unknown key or a folder this system does not have. */
    juce::File destinationFor (const juce::String& key) const;

    /** Every destination folder this system has, in the keys' order. */
    juce::Array<juce::File> installFolders() const;

    /** True when the file lies strictly inside one of the destination folders. */
    bool insideManagedFolders (const juce::File& file) const;

    /** The registry as a JSON object; an empty object when the file is missing or damaged.
        Reads the disk: call it from a pool thread. */
    juce::var readRegistry() const;

    /** Replaces the registry file with this object; false when it could not be written. */
    bool writeRegistry (const juce::var& registry) const;

    /** The first recorded path of a product, or an empty File when it is not recorded. */
    juce::File installedFile (const juce::String& productId) const;

    /** The recorded version of a product, or an empty text when it is not recorded. */
    juce::String installedVersion (const juce::String& productId) const;

    /** The manifest of what the installed version of a product placed (PackageManifest's
        JSON form); void when none is kept. */
    juce::var keptManifest (const juce::String& productId) const;

    /** The folders this installer works with. */
    const Paths& getPaths() const noexcept { return paths; }

    //==============================================================================
    /** Downloads, verifies and installs one product version. Runs on a pool thread and blocks
        until done; reports progress through the callback and stops at the next check once
        the cancel flag is raised, except that a placement once begun runs to its end. Empty
        on success, else the user's message.

        The address is requested exactly as written (nothing decoded or escaped again); check
        it with PackageAddress::isAcceptable first. The package arrives in the version's
        partial download, which a stop of any kind (cancel, failure, crash, quit) leaves for
        the next install of the same version to resume, here or in a later process; only
        discardPartialDownloads throws it away. Starting a version removes the product's
        partial downloads of other versions.

        Before the first byte, every file system it will write to must have room for what is
        left to download and for the installed size (0 when the catalogue gives none: then
        only the download counts); otherwise nothing starts and the message says which is
        short. The transfer sink, when given, follows the download's bytes. A package host
        that sheds load (429, 503), or a connection lost on the way, fills in hold, when
        given, beside the failure's message. A manifest the download information announced is
        fetched and checked first, and what the package unpacks to must then agree with it.
        With that manifest and one kept by the installed version, only the entries that
        differ are fetched, by range requests, when the host serves them (InstallPatch). */
    juce::String install (const juce::String& id,
                          const juce::String& version,
                          const juce::String& address,
                          juce::int64 expectedSize,
                          const juce::String& checksum,
                          const juce::Array<Item>& items,
                          const Progress& progress,
                          const std::atomic<bool>& cancel,
                          juce::int64 installedSize = 0,
                          const Transfer& transfer = nullptr,
                          DownloadHold* hold = nullptr,
                          const AnnouncedManifest& manifest = {},
                          InstallPatch* patch = nullptr) const;

    /** The label of the download phase, as the progress reports give it. */
    static juce::String downloadPhase();

    /** Verifies and installs a package that is already on disk (see install). */
    juce::String installFromFile (const juce::String& id,
                                  const juce::String& version,
                                  const juce::File& package,
                                  const juce::String& checksum,
                                  const juce::Array<Item>& items,
                                  const Progress& progress) const;

    /** Removes what the registry records for a product, then its entry. Pool thread; may ask
        for administrator rights. Empty on success, else the user's message. */
    juce::String uninstall (const juce::String& id) const;

    /** Checks that what the kept manifest of an installed product lists is still in place,
        with its size (links with their target). Reads no file's bytes; changes nothing. */
    InstalledCheck::Result quickCheck (const juce::String& productId) const;

    /** The same, reading every file to compare its SHA-256; reports the fraction of the bytes
        read and stops at the next block once the flag is raised. Pool thread. */
    InstalledCheck::Result deepCheck (const juce::String& productId, const InstalledCheck::Progress& progress, const std::atomic<bool>& cancel) const;

    /** Where a download of this product version is written while it arrives. */
    juce::File partialDownloadFor (const juce::String& id, const juce::String& version) const;

    /** Removes the product's partial downloads, of every version: for when the person
        cancelled its install. Call it once the install has returned. False when one could not
        be removed, or when an operation on the product (in another process) holds them. */
    bool discardPartialDownloads (const juce::String& productId) const;

    /** A partial download kept for resuming: whose, of which version, and how far it came. */
    struct KeptDownload
    {
        juce::String productId, version;
        juce::int64 bytes = 0;
    };

    /** The partial downloads in the work folder, for an interface that offers to carry them
        on. Disk. */
    juce::Array<KeptDownload> keptDownloads() const;

    /** How long an untouched partial download is kept for resuming. */
    static juce::RelativeTime partialDownloadLifetime();

    /** Completes or rolls back every install or uninstall that was interrupted (killed, power
        lost) and that no thread or process is working on now, then removes unpacking folders
        nobody is using. Partial downloads nobody is using stay to be resumed, unless older
        than partialDownloadLifetime or of a version that `offered` (when given; called on this
        thread) says the catalogue no longer has. Pool thread; may ask for administrator rights
        when an interrupted operation touched a system folder. True when nothing is left to do;
        a journal that names a path outside the managed folders and the work folder is followed
        in nothing, stays, and makes it false. */
    bool recoverInterrupted (const OfferedVersion& offered = nullptr) const;

private:
    Paths paths;
    DiskLayout layout;
    ManagedFolders folders;
    Registry registry;
    FileActions actions;
    SpaceCheck space;
};

/** Performs file operations with administrator rights through the desktop's own password
    dialog: with the hub's administrator helper where the package installed it (its own
    message in the dialog), otherwise as a shell script. */
AdminOutcome runAsAdmin (const AdminOperations& operations, const juce::String& prompt);
