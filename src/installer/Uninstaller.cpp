#include "installer/Uninstaller.h"

#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/Translations.h"

namespace
{
juce::String registryFailure() { return "Impossible de mettre à jour le registre."_u; }
} // namespace

Uninstaller::Uninstaller (const DiskLayout& layoutToUse,
                          const ManagedFolders& foldersToUse,
                          const Registry& registryToUse,
                          const FileActions& actionsToUse,
                          const JournalSettler& settlerToUse,
                          const Recovery& recoveryToUse)
    : layout (layoutToUse), folders (foldersToUse), registry (registryToUse), actions (actionsToUse), settler (settlerToUse), recovery (recoveryToUse)
{
}

juce::String Uninstaller::uninstall (const juce::String& id) const
{
    const vlm::FileLock operation (layout.operationLockFor (id));
    if (! operation.isLocked())
        return registryFailure();

    recovery.recoverInterruptedExcept (id);
    return uninstallLocked (id);
}

juce::String Uninstaller::uninstallLocked (const juce::String& id) const
{
    const auto recorded = registry.read();
    const auto entry = Registry::entryOf (recorded, id);

    if (entry.getDynamicObject() == nullptr)
        return "Ce produit n'a pas été installé par VLM Vavezi."_u;

    // Paths another installed product also records stay, matched exactly as written.
    juce::StringArray keep;
    for (const auto& property : recorded.getDynamicObject()->getProperties())
        if (property.name.toString() != id)
            if (auto* otherPaths = property.value["paths"].getArray())
                for (const auto& p : *otherPaths)
                    keep.add (Registry::fileFromRecord (p).getFullPathName());

    Journal journal;
    journal.operation = "uninstall";
    journal.productId = id;

    if (auto* list = entry["paths"].getArray())
    {
        for (const auto& p : *list)
        {
            const auto f = Registry::fileFromRecord (p);
            if (f != juce::File() && folders.contains (f) && ! keep.contains (f.getFullPathName()) && vlm::pathExists (f))
                journal.moves.add ({ f, DiskLayout::removalAsideFor (f), {}, true });
        }
    }

    for (const auto& m : journal.moves)
        vlm::removeItem (m.aside);

    if (! journal.write (layout.journalFor (id)))
        return registryFailure();

    // Each item leaves its place in one rename; only then is anything deleted.
    juce::String failedName;
    AdminOperations operations;
    for (const auto& m : journal.moves)
    {
        if (vlm::moveItem (m.target, m.aside))
            continue;

        failedName = m.target.getFileName();
        operations.move (m.target, m.aside);
    }

    if (failedName.isNotEmpty())
    {
        for (const auto& m : journal.moves)
            operations.remove (m.aside);

        const auto outcome = actions.runAsAdministrator (operations, "VLM Vavezi doit supprimer des fichiers dans les dossiers du système."_u);
        if (outcome != AdminOutcome::done)
        {
            // Put back what was set aside; a step stopped half-way may have gone too far to
            // go back, and the uninstall is then completed instead.
            settleOwnJournal (journal);
            if (! registry.lists (id))
                return {};
            if (outcome == AdminOutcome::noAgent)
                return "Aucune fenêtre de mot de passe administrateur n'est disponible sur ce bureau (agent polkit)."_u;
            return "Impossible de supprimer « "_u + failedName + " » (le plugin est peut-être ouvert dans un logiciel)."_u;
        }
    }

    // The set-aside renames reach the disk before the registry forgets the product: else a
    // power cut could leave items that no entry names.
    juce::Array<juce::File> destinations;
    for (const auto& m : journal.moves)
        destinations.add (m.target.getParentDirectory());

    if (! vlm::syncFolders (destinations) || ! registry.forget (id))
    {
        // What was only set aside goes back; the journal covers what cannot.
        settleOwnJournal (journal);
        return registryFailure();
    }

    settleOwnJournal (journal);
    return {};
}

void Uninstaller::settleOwnJournal (const Journal& journal) const
{
    const auto file = layout.journalFor (journal.productId);
    if (settler.settle (journal, file))
        file.deleteFile();
}
