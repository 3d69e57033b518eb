#pragma once

#include "installer/Installer.h"

struct Journal;

//==============================================================================
/**
    The second half of an install: verifies a package on disk, unpacks it, moves its items
    into their folders (through one administrator step when a folder needs it), records the
    product and removes what the new version supersedes. Every placement is journalled
    first, so recovery can complete or undo one that was cut short.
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
    };

    /** How many bytes a package of this size may unpack to. */
    static juce::int64 unpackLimitFor (juce::int64 packageSize);

    /** How long unpacking may take once the whole package is there. */
    static constexpr int unpackTimeoutMs = 120000;

    explicit Placement (const Installer& installerToUse) : installer (installerToUse) {}

    /** Installer::installFromFile: verifies and installs a package that is already on disk. */
    juce::String installFromFile (const juce::String& id,
                                  const juce::String& version,
                                  const juce::File& package,
                                  const juce::String& checksum,
                                  const juce::Array<Installer::Item>& items,
                                  const Installer::Progress& progress) const;

    /** Verifies, unpacks and places a package; the caller holds the product's operation lock.
        A known SHA-256 (hashed while downloading) spares reading the package again, and so
        does a package already unpacked while it downloaded: it is used only once the
        package is verified. */
    juce::String installPackage (const juce::String& id,
                                 const juce::String& version,
                                 const juce::File& package,
                                 const juce::String& checksum,
                                 const juce::Array<Installer::Item>& items,
                                 const Installer::Progress& progress,
                                 const std::atomic<bool>& cancel,
                                 const juce::String& knownSha256 = {},
                                 const EarlyUnpack& early = {}) const;

    /** A new, unique unpacking folder for this product, in the downloads folder. */
    juce::File newUnpackingFolderFor (const juce::String& id) const;

    /** True when an item goes to the file system the unpacking happens on: its unpacked
        data is renamed into place, so writing it out early pays. Otherwise it is copied. */
    bool unpackedDataStays (const juce::Array<Installer::Item>& items) const;

    /** Records the journal's product in the registry once the data of every placed item is on
        disk (one sync per file system they lie on); false when either failed. */
    bool commitInstall (const Journal& journal) const;

    /** Takes every item of the journal out again and puts the earlier copies back. */
    bool rollBackInstall (const Journal& journal) const;

    /** Removes the earlier copies set aside, the unpacking folder and superseded copies. */
    bool finishInstall (const Journal& journal) const;

private:
    juce::String verifyPackage (const juce::File& package, const juce::String& checksum, const juce::Array<Installer::Item>& items, const Installer::Progress& progress, const juce::String& knownSha256) const;
    juce::String placeDirectly (const Journal& journal) const;
    juce::String placeWithPrivileges (const Journal& journal) const;
    void removeSupersededCopies (const juce::var& previousEntry, const juce::Array<juce::File>& placed) const;
    bool needsAdministrator (const juce::File& destination) const;

    const Installer& installer;
};
