#include "installer/Uninstaller.h"

#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/Journal.h"
#include "installer/Recovery.h"
#include "installer/RegistryLock.h"

namespace
{
juce::File asideFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + ".vlmdel");
}

juce::String registryFailure() { return "Impossible de mettre à jour le registre."_u; }
} // namespace

juce::String Uninstaller::uninstall (const juce::String& id) const
{
    const vlm::FileLock operation (installer.operationLockFor (id));
    if (! operation.isLocked())
        return registryFailure();

    Recovery (installer).recoverInterruptedExcept (id);
    return uninstallLocked (id);
}

juce::String Uninstaller::uninstallLocked (const juce::String& id) const
{
    const auto registry = installer.readRegistry();
    const auto entry = Installer::entryOf (registry, id);

    if (entry.getDynamicObject() == nullptr)
        return "Ce produit n'a pas été installé par VLM Vavezi."_u;

    // Paths another installed product also records stay, matched exactly as written.
    juce::StringArray keep;
    for (const auto& property : registry.getDynamicObject()->getProperties())
        if (property.name.toString() != id)
            if (auto* otherPaths = property.value["paths"].getArray())
                for (const auto& p : *otherPaths)
                    keep.add (Installer::fileFromRecord (p).getFullPathName());

    Journal journal;
    journal.operation = "uninstall";
    journal.productId = id;

    if (auto* list = entry["paths"].getArray())
    {
        for (const auto& p : *list)
        {
            const auto f = Installer::fileFromRecord (p);
            if (f != juce::File() && installer.insideManagedFolders (f) && ! keep.contains (f.getFullPathName()) && vlm::pathExists (f))
                journal.moves.add ({ f, asideFor (f), {}, true });
        }
    }

    for (const auto& m : journal.moves)
        vlm::removeItem (m.aside);

    if (! journal.write (installer.journalFileFor (id)))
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

        if (! installer.adminRunner (operations, "VLM Vavezi doit supprimer des fichiers dans les dossiers du système."_u))
        {
            // Put back what was set aside; a step stopped half-way may have gone too far to
            // go back, and the uninstall is then completed instead.
            if (Recovery (installer).settle (journal))
                installer.journalFileFor (id).deleteFile();
            if (Installer::entryOf (installer.readRegistry(), id).getDynamicObject() != nullptr)
                return "Impossible de supprimer « "_u + failedName + " » (le plugin est peut-être ouvert dans un logiciel)."_u;
            return {};
        }
    }

    {
        const RegistryLock locked (installer.paths.registry);

        // Re-read: another install may have recorded its product since the first read.
        auto current = installer.readRegistry();
        current.getDynamicObject()->removeProperty (id);

        if (! locked.isLocked() || ! installer.writeRegistry (current))
        {
            // What was only set aside goes back; the journal covers what cannot.
            if (Recovery (installer).settle (journal))
                installer.journalFileFor (id).deleteFile();
            return registryFailure();
        }
    }

    if (Recovery (installer).settle (journal))
        installer.journalFileFor (id).deleteFile();
    return {};
}
