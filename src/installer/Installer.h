#pragma once

#include "installer/AdminOperations.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    The install engine: downloads a product's package, verifies it, unpacks it, places its
    items in the system's folders and keeps the registry of what it placed.

    Every operation returns a String: empty on success, otherwise the message for the user.
    The object holds its folders and two replaceable system services; everything else it
    knows is on disk.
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
    struct Item
    {
        juce::String path; // relative, "/"-separated, inside the package
        juce::String to; // "vst3", "au", "app" or "reaktor"
    };

    /** Receives (fraction of the whole install, phase label). */
    using Progress = std::function<void (double, const juce::String&)>;

    /** Performs file operations with administrator rights; true when every one was done. */
    using AdminRunner = std::function<bool (const AdminOperations& operations, const juce::String& prompt)>;

    /** Tells whether the user may write into an existing folder. */
    using WriteAccess = std::function<bool (const juce::File& folder)>;

    /** Tells whether the catalogue still offers this version of this product. */
    using OfferedVersion = std::function<bool (const juce::String& productId, const juce::String& version)>;

    /** An installer for these folders. Without an admin runner, privileged steps go through
        runAsAdmin; without a write-access test, the file system's own answer counts. */
    explicit Installer (Paths paths,
                        AdminRunner adminRunner = nullptr,
                        WriteAccess writeAccess = nullptr);

    //==============================================================================
    /** True for a relative, "/"-separated path without empty, "." or ".." parts. */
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
        partial downloads of other versions. */
    juce::String install (const juce::String& id,
                          const juce::String& version,
                          const juce::String& address,
                          juce::int64 expectedSize,
                          const juce::String& checksum,
                          const juce::Array<Item>& items,
                          const Progress& progress,
                          const std::atomic<bool>& cancel) const;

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

    /** Where a download of this product version is written while it arrives. */
    juce::File partialDownloadFor (const juce::String& id, const juce::String& version) const;

    /** Removes the product's partial downloads, of every version: for when the person
        cancelled its install. Call it once the install has returned. False when one could not
        be removed, or when an operation on the product (in another process) holds them. */
    bool discardPartialDownloads (const juce::String& productId) const;

    /** How long an untouched partial download is kept for resuming. */
    static juce::RelativeTime partialDownloadLifetime() { return juce::RelativeTime::days (14); }

    /** Completes or rolls back every install or uninstall that was interrupted (killed, power
        lost) and that no thread or process is working on now, then removes unpacking folders
        nobody is using. Partial downloads nobody is using stay to be resumed, unless older
        than partialDownloadLifetime or of a version that `offered` (when given; called on this
        thread) says the catalogue no longer has. Pool thread; may ask for administrator rights
        when an interrupted operation touched a system folder. True when nothing is left to do. */
    bool recoverInterrupted (const OfferedVersion& offered = nullptr) const;

private:
    friend class PackageDownload;
    friend class Placement;
    friend class Recovery;
    friend class Uninstaller;

    /** One step of undoing or finishing an operation: remove a path, or rename one to another. */
    struct FileAction
    {
        bool rename = false;
        juce::File from, to;
    };

    /** Runs the actions in order with the user's own rights; from the first one that fails,
        the rest go through one administrator step. True when all were done. */
    bool apply (const juce::Array<FileAction>& actions, const juce::String& prompt) const;

    static juce::var entryOf (const juce::var& registry, const juce::String& productId);
    static juce::File fileFromRecord (const juce::var& recordedPath);

    /** Where operations keep their journals and per-product locks: beside the registry. */
    juce::File operationsFolder() const;
    juce::File journalFileFor (const juce::String& productId) const;
    juce::File operationLockFor (const juce::String& productId) const;

    /** A product's name on disk: the hexadecimal of its id, whatever characters the id holds. */
    static juce::String fileTagFor (const juce::String& productId);

    Paths paths;
    AdminRunner adminRunner;
    WriteAccess writeAccess;
};

/** Performs file operations with administrator rights through the desktop's own password
    dialog: with the hub's administrator helper where the package installed it (its own
    message in the dialog), otherwise as a shell script. */
bool runAsAdmin (const AdminOperations& operations, const juce::String& prompt);
