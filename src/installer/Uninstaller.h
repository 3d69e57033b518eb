#pragma once

#include "installer/Installer.h"

//==============================================================================
/**
    Removes what the registry records for a product, then its entry. Each item is first set
    aside beside itself in one rename, under a journal, and only deleted once the registry no
    longer lists the product; what the user's rights cannot move goes through one
    administrator step.
*/
class Uninstaller
{
public:
    explicit Uninstaller (const Installer& installerToUse) : installer (installerToUse) {}

    /** Installer::uninstall. */
    juce::String uninstall (const juce::String& id) const;

private:
    juce::String uninstallLocked (const juce::String& id) const;

    const Installer& installer;
};
