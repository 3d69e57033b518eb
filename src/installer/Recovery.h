#pragma once

#include "installer/Installer.h"

struct Journal;

//==============================================================================
/**
    Completes or rolls back the installs and uninstalls that a kill, a power cut or a quit
    cut short, from the journals they left, and removes the unpacking folders and partial
    downloads that nobody uses any more.
*/
class Recovery
{
public:
    explicit Recovery (const Installer& installerToUse) : installer (installerToUse) {}

    /** Installer::recoverInterrupted: settles every journal no live operation holds. */
    bool recoverInterrupted() const;

    /** The same, for a caller that already holds the lock of this product (whose partial
        download stays, to be resumed). */
    bool recoverInterruptedExcept (const juce::String& heldProductId) const;

    /** Completes or undoes one journalled operation; true when nothing of it is left to do. */
    bool settle (const Journal& journal) const;

private:
    void removeLeftovers (const juce::String& heldProductId) const;

    const Installer& installer;
};
