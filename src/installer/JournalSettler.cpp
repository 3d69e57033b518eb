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

bool JournalSettler::settle (const Journal& journal) const
{
    return journal.operation == "install" ? settleInstall (journal) : settleUninstall (journal);
}

bool JournalSettler::settleInstall (const Journal& journal) const
{
    // Placed when every item is at its target and nothing of it is left to move: then the
    // install is completed, else undone. The registry is written only once every item is
    // placed, so an undone install never needs it changed.
    const bool placed = std::all_of (journal.moves.begin(), journal.moves.end(), [] (const Journal::Move& m) {
        return vlm::pathExists (m.target) && ! vlm::pathExists (m.source) && ! vlm::pathExists (DiskLayout::crossDeviceCopyFor (m.target));
    });

    if (! placed)
        return rollBackInstall (journal);

    return commitInstall (journal) && finishInstall (journal);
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

    for (const auto& m : journal.moves)
        if (vlm::pathExists (m.aside))
            steps.add ({ false, m.aside, {} });

    return actions.apply (steps, removalPrompt());
}

bool JournalSettler::commitInstall (const Journal& journal) const
{
    // The registry must never name a version whose files a power cut could leave empty.
    juce::Array<juce::File> placed;
    for (const auto& m : journal.moves)
        placed.add (m.target);
    if (! vlm::syncFileSystemsOf (placed))
        return false;

    return registry.record (journal.productId, journal.entry);
}

bool JournalSettler::rollBackInstall (const Journal& journal) const
{
    juce::Array<FileActions::Action> steps;

    for (int i = journal.moves.size(); --i >= 0;)
    {
        const auto& m = journal.moves.getReference (i);
        const auto temporary = DiskLayout::crossDeviceCopyFor (m.target);

        if (vlm::pathExists (temporary))
            steps.add ({ false, temporary, {} });

        if (m.hadEarlierCopy)
        {
            // No backup means the earlier copy never left its place.
            if (vlm::pathExists (m.aside))
            {
                steps.add ({ false, m.target, {} });
                steps.add ({ true, m.aside, m.target });
            }
        }
        else if (vlm::pathExists (m.target))
        {
            steps.add ({ false, m.target, {} });
        }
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
