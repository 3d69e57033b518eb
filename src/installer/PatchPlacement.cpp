/*
 * Carries out a patch plan as one journalled operation: the changes and removals become moves in a
 * journal, the moves are made, and the settler marks, commits and finishes them. The order is what
 * makes it recoverable: staged files are synced and the journal written before the first target is
 * touched. Failures before that only discard the staged files, while later ones roll the moves
 * back. A plan without moves still takes the whole path, as the new version has to be recorded.
 */
#include "installer/PatchPlacement.h"

#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/FileOperations.h"
#include "installer/Placement.h"

PatchPlacement::PatchPlacement (const DiskLayout& layoutToUse, const Registry& registryToUse, const JournalSettler& settlerToUse)
    : layout (layoutToUse), registry (registryToUse), settler (settlerToUse)
{
}

juce::String PatchPlacement::place (const juce::String& id, const PatchPlan& plan, const juce::File& staged) const
{
    bool keepStaged = false;
    const auto removeStaged = [&] {
        if (! keepStaged)
            vlm::removeItem (staged);
    };

    Journal journal;
    journal.operation = "install";
    journal.productId = id;
    journal.unpacked = staged;
    journal.previousEntry = Registry::entryOf (registry.read(), id);
    journal.entry = plan.entry;
    journal.manifest = plan.manifest;
    // Read before the commit, which may replace it, so that a failed commit can put it back.
    const auto previousManifest = registry.keptManifest (id);

    juce::Array<juce::File> sources;
    for (const auto& change : plan.changes)
    {
        const auto source = staged.getChildFile (change.packagePath);
        if (! vlm::pathExists (source))
        {
            removeStaged();
            return "Le fichier téléchargé est incomplet."_u;
        }
        sources.add (source);
        // Existence and inode are taken now because, after the move, the same path names the new
        // file.
        journal.moves.add ({ change.target, DiskLayout::backupFor (change.target), source, vlm::pathExists (change.target), vlm::inodeOf (change.target) });
    }

    // A removal is a move without a source: its file is set aside, and goes with the backups
    // once the new version is recorded.
    for (const auto& gone : plan.removals)
        if (vlm::pathExists (gone))
            journal.moves.add ({ gone, DiskLayout::backupFor (gone), {}, true, vlm::inodeOf (gone) });

    // Old leftovers must go before the journal exists: from the first move on, these paths hold
    // the only copies of the previous files.
    for (const auto& m : journal.moves)
        vlm::removeItem (m.aside);

    // What was fetched is on the disk before the first rename puts it in place.
    if (! sources.isEmpty() && ! vlm::syncFileSystemsOf (sources))
    {
        removeStaged();
        return Placement::recordFailure();
    }

    const auto journalFile = layout.journalFor (id);
    if (! journal.write (journalFile))
    {
        removeStaged();
        return Placement::recordFailure();
    }

    // Pass true once marking was attempted, as the journal on disk may then say the files are
    // placed. It is first rewritten unmarked; if that fails, no rollback is tried and the journal
    // stays for recovery.
    const auto undo = [&] (bool rewriteJournal) {
        const bool undone = (! rewriteJournal || journal.write (journalFile)) && settler.rollBackInstall (journal);
        if (undone)
            journalFile.deleteFile();
        else
            keepStaged = true; // recovery finishes it from the journal
        removeStaged();
    };

    for (const auto& m : journal.moves)
    {
        // An empty source means a removal, so the target is only moved to its backup path.
        const bool moved = m.source == juce::File() ? vlm::moveItem (m.target, m.aside)
                                                    : FileOperations::place (m.source, m.target) == FileOperations::PlaceOutcome::placed;
        if (! moved)
        {
            undo (false);
            return Placement::cannotPlaceMessage (m.target);
        }
    }

    if (! settler.markPlaced (journal, journalFile))
    {
        undo (true);
        return Placement::recordFailure();
    }

    if (! settler.commitInstall (journal))
    {
        // The registry still records the old version: the kept manifest must say so too.
        registry.keepManifest (id, previousManifest);
        undo (true);
        return Placement::recordFailure();
    }

    // The new version is recorded by now, so an unfinished cleanup is still a success; the journal
    // then stays.
    if (settler.finishInstall (journal))
        journalFile.deleteFile();
    return {};
}
