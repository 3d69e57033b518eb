#pragma once

#include "installer/DiskLayout.h"
#include "installer/JournalSettler.h"
#include "installer/ManagedFolders.h"

#include <functional>

//==============================================================================
/**
    Completes or rolls back the installs and uninstalls that a kill, a power cut or a quit
    cut short, from the journals they left, and removes the unpacking folders that nobody
    uses any more. Partial downloads stay to be resumed while they are fresh and, when the
    catalogue is known, of a version it still offers.

    A journal is a file on disk like any other: one that names a path outside the managed
    folders and the work folder is refused whole, left as it is and reported.
*/
class Recovery
{
public:
    /** Tells whether the catalogue still offers this version of this product. */
    using OfferedVersion = std::function<bool (const juce::String& productId, const juce::String& version)>;

    Recovery (const DiskLayout& layoutToUse, const ManagedFolders& foldersToUse, const JournalSettler& settlerToUse);

    /** Settles every journal no live operation holds; true when nothing is left to do. */
    bool recoverInterrupted (const OfferedVersion& offered = nullptr) const;

    /** The same, for a caller that already holds the lock of this product (whose partial
        downloads are the caller's to keep or remove). */
    bool recoverInterruptedExcept (const juce::String& heldProductId, const OfferedVersion& offered = nullptr) const;

    /** How long an untouched partial download is kept for resuming. */
    static juce::RelativeTime partialDownloadLifetime() { return juce::RelativeTime::days (14); }

private:
    /** True when every path of the journal lies where the engine works: items and their
        asides in the managed folders, unpacked sources in the work folder. */
    bool staysInside (const Journal& journal) const;

    void removeLeftovers (const juce::String& heldProductId, const OfferedVersion& offered) const;

    /** True for a partial download to keep: fresh, and of a version still offered. */
    static bool worthResuming (const juce::File& partial, const OfferedVersion& offered);

    const DiskLayout& layout;
    const ManagedFolders& folders;
    const JournalSettler& settler;
};
