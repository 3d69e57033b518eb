#pragma once

#include "installer/FileActions.h"
#include "installer/Journal.h"
#include "installer/ManagedFolders.h"
#include "installer/Registry.h"

//==============================================================================
/**
    Brings a journalled install or uninstall to one of its two ends: completed (the registry
    records what is in place, the earlier copies are gone) or undone (everything back where it
    was). The placement and the uninstall end their own operations through it, and recovery
    ends the ones a kill, a power cut or a quit cut short, from their journals.
*/
class JournalSettler
{
public:
    JournalSettler (const Registry& registryToUse, const FileActions& actionsToUse, const ManagedFolders& foldersToUse);

    /** Completes or undoes one journalled operation, whichever the disk still allows; true
        when nothing of it is left to do. */
    bool settle (const Journal& journal) const;

    /** Records the journal's product in the registry once the data of every placed item is on
        disk (one sync per file system they lie on); false when either failed. */
    bool commitInstall (const Journal& journal) const;

    /** Takes every item of the journal out again and puts the earlier copies back. */
    bool rollBackInstall (const Journal& journal) const;

    /** Removes the earlier copies set aside, the unpacking folder and superseded copies. */
    bool finishInstall (const Journal& journal) const;

private:
    bool settleInstall (const Journal& journal) const;
    bool settleUninstall (const Journal& journal) const;
    void removeSupersededCopies (const juce::var& previousEntry, const juce::Array<juce::File>& placed) const;

    const Registry& registry;
    const FileActions& actions;
    const ManagedFolders& folders;
};
