#include "installer/Placement.h"

#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/FileOperations.h"
#include "installer/Sha256.h"
#include "installer/UnpackedTree.h"
#include "installer/Unpacker.h"

namespace
{
/** A package may expand to this many times its size, and never less than this floor:
        a few hundred kilobytes that claim gigabytes are refused before they fill the disk. */
constexpr juce::int64 unpackFloorBytes = juce::int64 (256) << 20;
constexpr juce::int64 unpackRatio = 20;

/** Removes the unpacking folders whatever way the install leaves, unless a journal kept for
        recovery still names the one in use. */
struct UnpackingFolder
{
    juce::File path, early;
    // Mutable because installPackage holds this guard as a const object, yet sets the flag when a
    // rollback fails.
    mutable bool keep = false;

    ~UnpackingFolder()
    {
        // When both members name one folder, the test below decides alone; otherwise keep could
        // not protect a folder that was filled during the download.
        if (early != path)
            vlm::removeItem (early);
        if (! keep)
            vlm::removeItem (path);
    }
};

/** Does the source exist, and does its real path, links resolved, lie in the unpacking folder? */
bool liesInside (const juce::File& source, const juce::File& unpacked)
{
    // Both sides are resolved, because a downloads path that itself passes through a link would
    // otherwise never match. A source that resolves to the unpacking folder itself is refused too,
    // as a folder is not its own child.
    const auto real = vlm::realPathOf (source);
    return real != juce::File() && real.isAChildOf (vlm::realPathOf (unpacked));
}

// Also the answer for an item that a link leads out of the folder, and for a second item naming a
// source already claimed.
juce::String missingItemMessage (const juce::String& path)
{
    return "L'archive ne contient pas « "_u + path + " »."_u;
}

// The record kept per product. Its "paths" are the final targets, which removeSupersededCopies
// reads back when the next version is installed.
juce::var entryFor (const juce::String& version, const Journal& journal)
{
    juce::Array<juce::var> placedPaths;
    for (const auto& m : journal.moves)
        placedPaths.add (m.target.getFullPathName());

    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("version", version);
    entry->setProperty ("paths", placedPaths);
    // The var takes over the object through its reference count, so the unique_ptr must let go of
    // it here.
    return entry.release();
}
} // namespace

juce::String Placement::recordFailure()
{
    return "Impossible d'enregistrer l'installation."_u;
}

juce::String Placement::cannotPlaceMessage (const juce::File& target)
{
    return "Impossible d'installer « "_u + target.getFileName() + " » dans "_u + target.getParentDirectory().getFullPathName() + ".";
}

juce::int64 Placement::unpackLimitFor (juce::int64 packageSize)
{
    // The floor wins below 12.8 MiB: a package of 10 MiB may unpack to 256 MiB, not 200, while one
    // of 100 MiB may unpack to 2000 MiB.
    return juce::jmax (unpackFloorBytes, packageSize * unpackRatio);
}

Placement::Placement (const DiskLayout& layoutToUse,
                      const ManagedFolders& foldersToUse,
                      const Registry& registryToUse,
                      const FileActions& actionsToUse,
                      const JournalSettler& settlerToUse,
                      const Recovery& recoveryToUse)
    : layout (layoutToUse), folders (foldersToUse), registry (registryToUse), actions (actionsToUse), settler (settlerToUse), recovery (recoveryToUse)
{
}

bool Placement::unpackedDataStays (const juce::Array<InstallItem>& items) const
{
    const auto deviceOf = [] (const juce::File& folder) { return vlm::stampOf (vlm::nearestFolder (folder)).device; };

    const auto unpacking = deviceOf (folders.workFolder());
    for (const auto& item : items)
        if (deviceOf (folders.destinationFor (item.to)) == unpacking)
            return true;
    return false;
}

juce::String Placement::verifyPackage (const juce::File& package, const juce::String& checksum, const juce::Array<InstallItem>& items, const InstallProgress& progress, const juce::String& knownSha256) const
{
    for (const auto& item : items)
        if (! vlm::UnpackedTree::isItemPath (item.path) || folders.destinationFor (item.to) == juce::File())
            return "Description d'installation invalide."_u;

    // The package is all here: the phases from now on only change the label, so the bar
    // never goes back.
    progress (1.0, "Vérification"_u);

    const auto actual = knownSha256.isNotEmpty() ? knownSha256 : vlm::sha256OfFile (package);
    if (actual.isEmpty() || ! actual.equalsIgnoreCase (checksum))
        return "Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé."_u;

    return {};
}

juce::String Placement::installFromFile (const juce::String& id,
                                         const juce::String& version,
                                         const juce::File& package,
                                         const juce::String& checksum,
                                         const juce::Array<InstallItem>& items,
                                         const InstallProgress& progress) const
{
    const vlm::FileLock operation (layout.operationLockFor (id));
    if (! operation.isLocked())
        return recordFailure();

    recovery.recoverInterruptedExcept (id);
    const std::atomic<bool> neverCancelled { false };
    return installPackage (id, version, package, checksum, items, progress, neverCancelled);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): id then version, as in every installer operation
juce::String Placement::installPackage (const juce::String& id,
                                        const juce::String& version,
                                        const juce::File& package,
                                        const juce::String& checksum,
                                        const juce::Array<InstallItem>& items,
                                        const InstallProgress& progress,
                                        const std::atomic<bool>& cancel,
                                        const juce::String& knownSha256,
                                        const EarlyUnpack& early,
                                        const PackageManifest* announced) const
{
    const UnpackingFolder folder { early.whole ? early.folder : layout.newUnpackingFolderFor (id), early.folder };
    const auto& unpacked = folder.path;

    if (auto refused = verifyPackage (package, checksum, items, progress, knownSha256); refused.isNotEmpty())
        return refused;

    progress (1.0, "Extraction"_u);

    if (early.refused)
        return "L'archive est illisible."_u;

    auto unpackedFiles = early.manifest;
    if (! early.whole)
    {
        vlm::removeItem (early.folder);
        vlm::ensureFolder (unpacked);
        if (! vlm::unpackArchive (package, unpacked, unpackLimitFor (package.getSize()), unpackTimeoutMs, &cancel, unpackedDataStays (items), &unpackedFiles))
            return cancel ? "Annulé."_u : "L'archive est illisible."_u;
    }

    if (announced != nullptr && ! announced->agreesWith (unpackedFiles))
        return "Le fichier téléchargé est endommagé."_u;

    // The last moment to stop: from here on the placement runs to its end or is undone.
    if (cancel)
        return "Annulé."_u;

    progress (1.0, "Installation"_u);

    Journal journal;
    journal.operation = "install";
    journal.productId = id;
    journal.unpacked = unpacked;
    journal.previousEntry = Registry::entryOf (registry.read(), id);

    for (const auto& item : items)
    {
        const auto source = unpacked.getChildFile (item.path);
        if (! liesInside (source, unpacked))
            return missingItemMessage (item.path);

        const auto destination = folders.destinationFor (item.to);
        const auto target = destination.getChildFile (source.getFileName());
        journal.moves.add ({ target, DiskLayout::backupFor (target), source, vlm::pathExists (target), vlm::inodeOf (target) });

        if (! journal.privileged)
            journal.privileged = folders.needsAdministrator (destination);
    }

    // Two items naming one source: only the first can take it. (The privileged step finds
    // out itself, and undoes what it did.)
    if (! journal.privileged)
        for (int i = 1; i < journal.moves.size(); ++i)
            for (int j = 0; j < i; ++j)
                if (journal.moves[i].source == journal.moves[j].source)
                    return missingItemMessage (items[i].path);
    journal.entry = entryFor (version, journal);
    journal.manifest = (announced != nullptr ? *announced : unpackedFiles).placedAs (items).toVar();

    // Backups left by an older hub that had no journal are only clutter.
    if (! journal.privileged)
        for (const auto& m : journal.moves)
            vlm::removeItem (m.aside);

    // A downloaded package is not needed once its items are unpacked: removed before the
    // sync, the pages of the copy that arrived are never written to the disk. A password
    // prompt may yet be refused, and the next attempt then finds the package still there.
    if (early.packageIsDownload && ! journal.privileged)
        package.deleteFile();

    // The unpacked data is on the disk before the first rename puts an item in place, with
    // one sync of the file system it lies on; copies to other file systems sync their own.
    if (unpackedDataStays (items))
    {
        juce::Array<juce::File> sources;
        for (const auto& m : journal.moves)
            sources.add (m.source);
        if (! vlm::syncFileSystemsOf (sources))
            return recordFailure();
    }

    const auto journalFile = layout.journalFor (id);
    if (! journal.write (journalFile))
        return recordFailure();

    // Undone while the earlier copies are there to go back to, the journal first put back
    // unmarked once it may say otherwise. A privileged step that ended has let go of them:
    // the journal then lets recovery complete what is in place.
    const auto undo = [&] (bool afterPlacement) {
        const bool undone = afterPlacement ? ! journal.privileged && journal.write (journalFile) && settler.rollBackInstall (journal)
                                           : settler.rollBackInstall (journal);
        if (undone)
            journalFile.deleteFile();
        else
            folder.keep = true;
    };

    if (auto failure = journal.privileged ? placeWithPrivileges (journal) : placeDirectly (journal); failure.isNotEmpty())
    {
        undo (false);
        return failure;
    }

    if (! settler.markPlaced (journal, journalFile))
    {
        undo (true);
        return recordFailure();
    }

    if (early.packageIsDownload)
        package.deleteFile();

    if (! settler.commitInstall (journal))
    {
        undo (true);
        return recordFailure();
    }

    if (settler.finishInstall (journal))
        journalFile.deleteFile();

    progress (1.0, "Terminé"_u);
    return {};
}

juce::String Placement::placeDirectly (const Journal& journal) const
{
    for (const auto& m : journal.moves)
    {
        const auto outcome = FileOperations::place (m.source, m.target);

        if (outcome == FileOperations::PlaceOutcome::cannotSetAside)
            return "Impossible de remplacer « "_u + m.target.getFileName() + " » (droits insuffisants ?)."_u;

        if (outcome == FileOperations::PlaceOutcome::cannotMove)
            return cannotPlaceMessage (m.target);
    }

    return {};
}

juce::String Placement::placeWithPrivileges (const Journal& journal) const
{
    AdminOperations operations;
    for (const auto& m : journal.moves)
        operations.place (m.source, m.target);

    // Nothing is placed unless the step is done: the person learns why it was not.
    switch (actions.runAsAdministrator (operations, "VLM Vavezi doit installer dans les dossiers du système."_u))
    {
        case AdminOutcome::done:
            return {};
        case AdminOutcome::dismissed:
            return "Installation annulée (mot de passe administrateur requis)."_u;
        case AdminOutcome::noAgent:
            return "Aucune fenêtre de mot de passe administrateur n'est disponible sur ce bureau (agent polkit)."_u;
        case AdminOutcome::failed:
            break;
    }

    return "L'installation dans les dossiers du système a échoué."_u;
}
