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

    /** Completes or undoes one journalled operation, kept in this file; true when nothing
        of it is left to do. An install is completed only on positive evidence that every
        item is in place: the journal's mark, or what an administrator step leaves behind. */
    bool settle (const Journal& journal, const juce::File& journalFile) const;

    /** Makes the placement's renames durable (the folders holding the items) and then marks
        the journal placed: from then on the install is completed, never undone. False when
        either failed; the journal is then as it was. */
    bool markPlaced (const Journal& journal, const juce::File& journalFile) const;

    /** Keeps the journal's manifest, then records its product in the registry; false when
        either could not be written. */
    bool commitInstall (const Journal& journal) const;

    /** Takes every item of the journal out again and puts the earlier copies back. Each item
        leaves its place in one rename before it is deleted, so an undo cut short never leaves
        half an item where the product's files belong. */
    bool rollBackInstall (const Journal& journal) const;

    /** Removes the earlier copies set aside, the unpacking folder and superseded copies. */
    bool finishInstall (const Journal& journal) const;

private:
    bool settleInstall (const Journal& journal, const juce::File& journalFile) const;
    static bool privilegedStepEnded (const Journal& journal);
    bool settleUninstall (const Journal& journal) const;
    void removeSupersededCopies (const juce::var& previousEntry, const juce::Array<juce::File>& placed) const;

    const Registry& registry;
    const FileActions& actions;
    const ManagedFolders& folders;
};
