#pragma once

#include "installer/DiskLayout.h"
#include "installer/FileActions.h"
#include "installer/JournalSettler.h"
#include "installer/ManagedFolders.h"
#include "installer/Recovery.h"
#include "installer/Registry.h"

//==============================================================================
/**
    Removes what the registry records for a product, then its entry. Each item is first set
    aside beside itself in one rename, under a journal, and only deleted once the registry no
    longer lists the product; what the user's rights cannot move goes through one
    administrator step. Only recorded paths inside the managed folders are touched.
*/
class Uninstaller
{
public:
    Uninstaller (const DiskLayout& layoutToUse,
                 const ManagedFolders& foldersToUse,
                 const Registry& registryToUse,
                 const FileActions& actionsToUse,
                 const JournalSettler& settlerToUse,
                 const Recovery& recoveryToUse);

    /** Installer::uninstall. */
    juce::String uninstall (const juce::String& id) const;

private:
    juce::String uninstallLocked (const juce::String& id) const;

    /** Settles the uninstall's own journal and removes it once nothing is left to do. */
    void settleOwnJournal (const Journal& journal) const;

    const DiskLayout& layout;
    const ManagedFolders& folders;
    const Registry& registry;
    const FileActions& actions;
    const JournalSettler& settler;
    const Recovery& recovery;
};
