#pragma once

#include "installer/Installer.h"

struct Journal;

//==============================================================================
/**
    Completes or rolls back the installs and uninstalls that a kill, a power cut or a quit
    cut short, from the journals they left, and removes the unpacking folders that nobody
    uses any more. Partial downloads stay to be resumed while they are fresh and, when the
    catalogue is known, of a version it still offers.
*/
class Recovery
{
public:
    explicit Recovery (const Installer& installerToUse) : installer (installerToUse) {}

    /** Installer::recoverInterrupted: settles every journal no live operation holds. */
    bool recoverInterrupted (const Installer::OfferedVersion& offered = nullptr) const;

    /** The same, for a caller that already holds the lock of this product (whose partial
        downloads are the caller's to keep or remove). */
    bool recoverInterruptedExcept (const juce::String& heldProductId, const Installer::OfferedVersion& offered = nullptr) const;

    /** Completes or undoes one journalled operation; true when nothing of it is left to do. */
    bool settle (const Journal& journal) const;

private:
    void removeLeftovers (const juce::String& heldProductId, const Installer::OfferedVersion& offered) const;

    /** True for a partial download to keep: fresh, and of a version still offered. */
    static bool worthResuming (const juce::File& partial, const Installer::OfferedVersion& offered);

    const Installer& installer;
};
