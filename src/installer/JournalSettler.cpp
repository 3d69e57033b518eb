#include "installer/JournalSettler.h"

#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/DiskLayout.h"

namespace
{
juce::String installPrompt() { return "VLM Vavezi doit installer dans les dossiers du système."_u; }
juce::String removalPrompt() { return "VLM Vavezi doit supprimer des fichiers dans les dossiers du système."_u; }
} // namespace

JournalSettler::JournalSettler (const Registry& registryToUse, const FileActions& actionsToUse, const ManagedFolders& foldersToUse)
    : registry (registryToUse), actions (actionsToUse), folders (foldersToUse)
{
}

bool JournalSettler::settle (const Journal& journal, const juce::File& journalFile) const
{
    return journal.operation == "install" ? settleInstall (journal, journalFile) : settleUninstall (journal);
}

bool JournalSettler::settleInstall (const Journal& journal, const juce::File& journalFile) const
{
    // Until the journal is marked, every earlier copy is still kept aside (the registry is
    // written only after the mark): undoing is always possible and always right. Whatever
    // is or is not in the unpacking folder tells nothing.
    if (! journal.placed)
    {
        if (! journal.privileged || ! privilegedStepEnded (journal))
            return rollBackInstall (journal);

        if (! markPlaced (journal, journalFile))
            return false;
    }

    return commitInstall (journal) && finishInstall (journal);
}

bool JournalSettler::privilegedStepEnded (const Journal& journal)
{
    // The administrator step lets go of the backups once every item is placed, before the
    // journal can be marked. It placed an item when something other than the earlier copy
    // stands at its target, and no copy across file systems is still on its way.
    return std::all_of (journal.moves.begin(), journal.moves.end(), [] (const Journal::Move& m) {
        return vlm::pathExists (m.target) && ! vlm::pathExists (DiskLayout::crossDeviceCopyFor (m.target))
               && (! m.hadEarlierCopy || vlm::inodeOf (m.target) != m.earlierInode);
    });
}

bool JournalSettler::settleUninstall (const Journal& journal) const
{
    // While the registry still lists the product and every item is either in its place or
    // set aside, everything goes back. Otherwise the removal is completed.
    const bool listed = registry.lists (journal.productId);
    const bool whole = std::all_of (journal.moves.begin(), journal.moves.end(), [] (const Journal::Move& m) {
        return vlm::pathExists (m.target) || vlm::pathExists (m.aside);
    });

    juce::Array<FileActions::Action> steps;
    if (listed && whole)
    {
        for (const auto& m : journal.moves)
            if (! vlm::pathExists (m.target))
                steps.add ({ true, m.aside, m.target });

        return actions.apply (steps, removalPrompt());
    }

    if (listed && ! registry.forget (journal.productId))
        return false;

    // Only once the registry no longer lists the product: until then it is installed, and
    // its manifest says what it holds.
    if (! registry.dropManifest (journal.productId))
        return false;

    for (const auto& m : journal.moves)
        if (vlm::pathExists (m.aside))
            steps.add ({ false, m.aside, {} });

    return actions.apply (steps, removalPrompt());
}

bool JournalSettler::markPlaced (const Journal& journal, const juce::File& journalFile) const
{
    juce::Array<juce::File> holding;
    for (const auto& m : journal.moves)
        holding.add (m.target.getParentDirectory());
    if (! vlm::syncFolders (holding))
        return false;

    auto marked = journal;
    marked.placed = true;
    return marked.write (journalFile);
}

bool JournalSettler::commitInstall (const Journal& journal) const
{
    // The manifest first: whatever version the registry records, the kept manifest is that
    // version's (a kill in between leaves the journal marked, and this is done again).
    return registry.keepManifest (journal.productId, journal.manifest) && registry.record (journal.productId, journal.entry);
}

bool JournalSettler::rollBackInstall (const Journal& journal) const
{
    juce::Array<FileActions::Action> steps;

    for (int i = journal.moves.size(); --i >= 0;)
    {
        const auto& m = journal.moves.getReference (i);
        const auto temporary = DiskLayout::crossDeviceCopyFor (m.target);
        const auto discarded = DiskLayout::removalAsideFor (m.target);

        if (vlm::pathExists (temporary))
            steps.add ({ false, temporary, {} });
        if (vlm::pathExists (discarded))
            steps.add ({ false, discarded, {} });

        // No backup of an earlier copy means it never left its place.
        const bool newCopyAtTarget = vlm::pathExists (m.target) && (! m.hadEarlierCopy || vlm::pathExists (m.aside));
        if (newCopyAtTarget)
            steps.add ({ true, m.target, discarded });
        if (m.hadEarlierCopy && vlm::pathExists (m.aside))
            steps.add ({ true, m.aside, m.target });
        if (newCopyAtTarget)
            steps.add ({ false, discarded, {} });
    }

    if (! actions.apply (steps, installPrompt()))
        return false;

    vlm::removeItem (journal.unpacked);
    return true;
}

bool JournalSettler::finishInstall (const Journal& journal) const
{
    juce::Array<FileActions::Action> steps;
    juce::Array<juce::File> placed;

    for (const auto& m : journal.moves)
    {
        placed.add (m.target);
        if (vlm::pathExists (m.aside))
            steps.add ({ false, m.aside, {} });
    }

    // A patch moves files inside the items: the items themselves are what the entry records.
    if (const auto* recorded = journal.entry["paths"].getArray(); recorded != nullptr)
        for (const auto& path : *recorded)
            placed.addIfNotAlreadyThere (Registry::fileFromRecord (path));

    const bool done = actions.apply (steps, installPrompt());
    vlm::removeItem (journal.unpacked);
    removeSupersededCopies (journal.previousEntry, placed);
    return done;
}

void JournalSettler::removeSupersededCopies (const juce::var& previousEntry, const juce::Array<juce::File>& placed) const
{
    auto* previousPaths = previousEntry["paths"].getArray();
    if (previousPaths == nullptr)
        return;

    juce::StringArray stubborn;

    for (const auto& recorded : *previousPaths)
    {
        const auto old = Registry::fileFromRecord (recorded);
        if (old == juce::File() || placed.contains (old))
            continue;

        for (const auto& legacy : folders.legacyFolders())
        {
            if (old.isAChildOf (legacy) && old.getFileName() != "VLM Vavezi.app" && old.exists())
            {
                if (! old.deleteRecursively())
                    stubborn.add (old.getFullPathName());
                break;
            }
        }
    }

    if (stubborn.isEmpty())
        return;

    AdminOperations removals;
    for (const auto& path : stubborn)
        removals.remove (juce::File (path));

    actions.runAsAdministrator (removals, "VLM Vavezi doit supprimer l'ancienne copie du plugin."_u);
}
