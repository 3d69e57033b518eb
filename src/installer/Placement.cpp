/*
 * Turns a package on disk into items in their folders and a registry entry. Inside installPackage
 * the order is fixed: check the description and the hash, unpack, fill a Journal, write it, move
 * the items, sync, record, clean up. The Journal carries the state: placeDirectly or
 * placeWithPrivileges, commitInstall, rollBackInstall and finishInstall take their paths from it,
 * and Recovery calls the last three on a journal read back from disk. Earlier copies stay set
 * aside until the registry is written, since they are the way back. Failures travel as text for
 * the user, and an empty text means success.
 */
#include "installer/Placement.h"

#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/FileOperations.h"
#include "installer/Journal.h"
#include "installer/Recovery.h"
#include "installer/RegistryLock.h"
#include "installer/Sha256.h"
#include "installer/Unpacker.h"

namespace
{
/** A package may expand to this many times its size, and never less than this floor:
        a few hundred kilobytes that claim gigabytes are refused before they fill the disk. */
constexpr juce::int64 unpackFloorBytes = juce::int64 (256) << 20;
constexpr juce::int64 unpackRatio = 20;

// One text for three failures: the operation lock not taken, the journal not written, the commit
// not completed.
juce::String registryFailure() { return "Impossible d'enregistrer l'installation."_u; }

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

// The journal's aside path comes from AdminOperations: the placement calls receive a source and a
// target, and are never told a backup path.
juce::File backupFor (const juce::File& target)
{
    return AdminOperations::backupFor (target);
}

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

juce::int64 Placement::unpackLimitFor (juce::int64 packageSize)
{
    // The floor wins below 12.8 MiB: a package of 10 MiB may unpack to 256 MiB, not 200, while one
    // of 100 MiB may unpack to 2000 MiB.
    return juce::jmax (unpackFloorBytes, packageSize * unpackRatio);
}

juce::File Placement::newUnpackingFolderFor (const juce::String& id) const
{
    // The tag must come first and end at the first dot: Recovery cuts the name there to find the
    // lock and the journal that tell whether the folder is in use.
    return installer.paths.downloads.getChildFile (Installer::fileTagFor (id) + ".unpack-" + vlm::uniqueSuffix());
}

bool Placement::unpackedDataStays (const juce::Array<Installer::Item>& items) const
{
    const auto deviceOf = [] (const juce::File& folder) { return vlm::stampOf (vlm::nearestFolder (folder)).device; };

    const auto unpacking = deviceOf (installer.paths.downloads);
    // One item on the downloads device is enough, since the answer applies to the unpacking as a
    // whole.
    for (const auto& item : items)
        if (deviceOf (installer.destinationFor (item.to)) == unpacking)
            return true;
    return false;
}

bool Placement::needsAdministrator (const juce::File& destination) const
{
    // A folder that does not exist yet has no rights to ask about, so its nearest existing
    // ancestor answers: for /A/B/C with only /A present, /A is tested. The root is its own parent,
    // which ends the climb.
    auto folder = destination;
    while (! folder.exists() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    return ! installer.writeAccess (folder);
}

juce::String Placement::verifyPackage (const juce::File& package, const juce::String& checksum, const juce::Array<Installer::Item>& items, const Installer::Progress& progress, const juce::String& knownSha256) const
{
    // Checked before the hash and before a path is built from them: item.path is later appended to
    // the unpacking folder, and an empty destination means that item.to names no known place.
    for (const auto& item : items)
        if (! Installer::safeRelativePath (item.path) || installer.destinationFor (item.to) == juce::File())
            return "Description d'installation invalide."_u;

    progress (0.82, "Vérification"_u);

    // An unreadable file hashes to an empty text. It is refused explicitly, as it would otherwise
    // equal an empty expected checksum.
    const auto actual = knownSha256.isNotEmpty() ? knownSha256 : vlm::sha256OfFile (package);
    if (actual.isEmpty() || ! actual.equalsIgnoreCase (checksum))
        return "Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé."_u;

    return {};
}

juce::String Placement::installFromFile (const juce::String& id,
                                         const juce::String& version,
                                         const juce::File& package,
                                         const juce::String& checksum,
                                         const juce::Array<Installer::Item>& items,
                                         const Installer::Progress& progress) const
{
    const vlm::FileLock operation (installer.operationLockFor (id));
    if (! operation.isLocked())
        return registryFailure();

    // The id is passed because its lock is already held here: recovery then looks at this
    // product's journal without trying for that lock, and would skip it as busy otherwise.
    Recovery (installer).recoverInterruptedExcept (id);
    const std::atomic<bool> neverCancelled { false };
    return installPackage (id, version, package, checksum, items, progress, neverCancelled);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): id then version, as in every installer operation
juce::String Placement::installPackage (const juce::String& id,
                                        const juce::String& version,
                                        const juce::File& package,
                                        const juce::String& checksum,
                                        const juce::Array<Installer::Item>& items,
                                        const Installer::Progress& progress,
                                        const std::atomic<bool>& cancel,
                                        const juce::String& knownSha256,
                                        const EarlyUnpack& early) const
{
    // Built before the first return, so that a refused checksum also removes what was unpacked
    // early. With a whole early unpack, both members are the same folder.
    const UnpackingFolder folder { early.whole ? early.folder : newUnpackingFolderFor (id), early.folder };
    const auto& unpacked = folder.path;

    if (auto refused = verifyPackage (package, checksum, items, progress, knownSha256); refused.isNotEmpty())
        return refused;

    progress (0.88, "Extraction"_u);

    // Tested after the checksum, so a damaged download is reported as corrupt and not as an
    // unreadable archive.
    if (early.refused)
        return "L'archive est illisible."_u;

    if (! early.whole)
    {
        // A partial early unpack is dropped, not continued. It goes now and not at the end, so
        // that it takes no room beside the full unpacking.
        vlm::removeItem (early.folder);
        vlm::ensureFolder (unpacked);
        // A cancel and a bad archive both come back as false; the flag, read afterwards, chooses
        // the message.
        if (! vlm::unpackArchive (package, unpacked, unpackLimitFor (package.getSize()), unpackTimeoutMs, &cancel, unpackedDataStays (items)))
            return cancel ? "Annulé."_u : "L'archive est illisible."_u;
    }

    // The last moment to stop: from here on the placement runs to its end or is undone.
    if (cancel)
        return "Annulé."_u;

    progress (0.94, "Installation"_u);

    Journal journal;
    journal.operation = "install";
    journal.productId = id;
    journal.unpacked = unpacked;
    // Read before commitInstall replaces it: finishInstall needs the former paths to find
    // superseded copies.
    journal.previousEntry = Installer::entryOf (installer.readRegistry(), id);

    // One item that needs rights sends the whole package through the administrator step, so there
    // is a single request.
    bool privileged = false;
    for (const auto& item : items)
    {
        const auto source = unpacked.getChildFile (item.path);
        if (! liesInside (source, unpacked))
            return missingItemMessage (item.path);

        // Only the last part of the item's path is kept: "Build/Foo.vst3" lands as "Foo.vst3"
        // directly in its destination.
        const auto target = installer.destinationFor (item.to).getChildFile (source.getFileName());
        // Whether a copy was there is recorded now. After the move, a file at the target no longer
        // tells whether it is the old one or the new one.
        journal.moves.add ({ target, backupFor (target), source, vlm::pathExists (target) });

        if (! privileged)
            privileged = needsAdministrator (installer.destinationFor (item.to));
    }

    // Two items naming one source: only the first can take it. (The privileged step finds
    // out itself, and undoes what it did.)
    if (! privileged)
        for (int i = 1; i < journal.moves.size(); ++i)
            for (int j = 0; j < i; ++j)
                if (journal.moves[i].source == journal.moves[j].source)
                    return missingItemMessage (items[i].path);
    // Needs the complete list of targets, and must be in the journal before it is written, as
    // recovery commits this same entry.
    journal.entry = entryFor (version, journal);

    // Backups left by an older hub that had no journal are only clutter.
    if (! privileged)
        for (const auto& m : journal.moves)
            vlm::removeItem (m.aside);

    // Written before a target changes, so a kill during the moves leaves a record of them.
    if (! journal.write (installer.journalFileFor (id)))
        return registryFailure();

    auto placementFailure = privileged ? placeWithPrivileges (journal) : placeDirectly (journal);
    if (placementFailure.isNotEmpty())
    {
        // Recovery takes a missing source as a sign that its item was placed. If the folder went
        // while the rollback is unfinished, an unmoved item with its earlier copy still at the
        // target would pass for installed; hence keep.
        if (rollBackInstall (journal))
            installer.journalFileFor (id).deleteFile();
        else
            folder.keep = true;
        return placementFailure;
    }

    // A downloaded package is not needed once its items are in place: removed before the
    // sync, the pages of the copy that arrived are never written to the disk. (Were the
    // registry then to fail, the next attempt downloads it again.)
    if (early.packageIsDownload)
        package.deleteFile();

    if (! commitInstall (journal))
    {
        // With our own rights the earlier copies are still there to go back to. A privileged
        // placement has let go of them: the journal lets recovery record what is in place.
        if (! privileged && rollBackInstall (journal))
            installer.journalFileFor (id).deleteFile();
        else
            folder.keep = true;
        return registryFailure();
    }

    // The install succeeds even if a set-aside copy cannot be removed. The journal then stays, and
    // recovery, finding the items placed, commits the same entry again and retries the removal.
    if (finishInstall (journal))
        installer.journalFileFor (id).deleteFile();

    progress (1.0, "Terminé"_u);
    return {};
}

// Stops at the first failure and leaves the items already moved where they are; the caller rolls
// them back.
juce::String Placement::placeDirectly (const Journal& journal) const
{
    for (const auto& m : journal.moves)
    {
        const auto outcome = FileOperations::place (m.source, m.target);

        if (outcome == FileOperations::PlaceOutcome::cannotSetAside)
            return "Impossible de remplacer « "_u + m.target.getFileName() + " » (droits insuffisants ?)."_u;

        if (outcome == FileOperations::PlaceOutcome::cannotMove)
            return "Impossible d'installer « "_u + m.target.getFileName() + " » dans "_u + m.target.getParentDirectory().getFullPathName() + ".";
    }

    return {};
}

juce::String Placement::placeWithPrivileges (const Journal& journal) const
{
    // The moves are only collected here; nothing happens on disk until the runner is called with
    // the full list.
    AdminOperations operations;
    for (const auto& m : journal.moves)
        operations.place (m.source, m.target);

    if (! installer.adminRunner (operations, "VLM Vavezi doit installer dans les dossiers du système."_u))
        return "Installation annulée ou refusée (mot de passe administrateur requis)."_u;

    return {};
}

bool Placement::commitInstall (const Journal& journal) const
{
    // The registry must never name a version whose files a power cut could leave empty.
    juce::Array<juce::File> placed;
    for (const auto& m : journal.moves)
        placed.add (m.target);
    // Done before the lock is taken, so a slow disk does not hold up other registry writers.
    if (! vlm::syncFileSystemsOf (placed))
        return false;

    const RegistryLock locked (installer.paths.registry);
    if (! locked.isLocked())
        return false;

    // Read under the lock, not earlier: an entry that another install wrote in the meantime would
    // be lost when the whole registry is written back.
    auto registry = installer.readRegistry();
    registry.getDynamicObject()->setProperty (journal.productId, journal.entry);
    return installer.writeRegistry (registry);
}

bool Placement::rollBackInstall (const Journal& journal) const
{
    juce::Array<Installer::FileAction> actions;

    for (int i = journal.moves.size(); --i >= 0;)
    {
        const auto& m = journal.moves.getReference (i);
        // While this temporary exists the item has not fully arrived; Recovery::settle reads it
        // the same way.
        const auto temporary = vlm::crossDeviceTemporaryFor (m.target);

        if (vlm::pathExists (temporary))
            actions.add ({ false, temporary, {} });

        // Three cases: an earlier copy that was set aside replaces whatever is at the target, an
        // earlier copy without a backup is left alone, and without an earlier copy the target can
        // only come from this install and is removed.
        if (m.hadEarlierCopy)
        {
            // No backup means the earlier copy never left its place.
            if (vlm::pathExists (m.aside))
            {
                // In these actions false removes the first path and true moves it to the second.
                // The target must be cleared before the backup can take its name back.
                actions.add ({ false, m.target, {} });
                actions.add ({ true, m.aside, m.target });
            }
        }
        else if (vlm::pathExists (m.target))
        {
            actions.add ({ false, m.target, {} });
        }
    }

    if (! installer.apply (actions, "VLM Vavezi doit installer dans les dossiers du système."_u))
        return false;

    // Reached only once the actions succeeded, so a failed rollback keeps the sources that
    // recovery goes by.
    vlm::removeItem (journal.unpacked);
    return true;
}

// Call it only after a successful commit: once the copies set aside are gone, rollBackInstall has
// nothing to restore.
bool Placement::finishInstall (const Journal& journal) const
{
    juce::Array<Installer::FileAction> actions;
    juce::Array<juce::File> placed;

    for (const auto& m : journal.moves)
    {
        placed.add (m.target);
        if (vlm::pathExists (m.aside))
            actions.add ({ false, m.aside, {} });
    }

    // This alone decides the result. A superseded copy that resists removal does not keep the
    // journal.
    const bool done = installer.apply (actions, "VLM Vavezi doit installer dans les dossiers du système."_u);
    vlm::removeItem (journal.unpacked);
    removeSupersededCopies (journal.previousEntry, placed);
    return done;
}

void Placement::removeSupersededCopies (const juce::var& previousEntry, const juce::Array<juce::File>& placed) const
{
    // Null on a first install, or when the entry holds no list of paths.
    auto* previousPaths = previousEntry["paths"].getArray();
    if (previousPaths == nullptr)
        return;

    juce::StringArray stubborn;

    for (const auto& recorded : *previousPaths)
    {
        const auto old = Installer::fileFromRecord (recorded);
        // A reinstall usually records the same paths again; without this test the copy just placed
        // could be deleted.
        if (old == juce::File() || placed.contains (old))
            continue;

        for (const auto& legacy : installer.paths.legacyFolders)
        {
            // Only something strictly inside a legacy folder is removed, never the folder itself;
            // recorded paths elsewhere stay.
            if (old.isAChildOf (legacy) && old.getFileName() != "VLM Vavezi.app" && old.exists())
            {
                // Tried with our own rights first, so the administrator is asked only for what
                // remains, in one request.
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

    installer.adminRunner (removals, "VLM Vavezi doit supprimer l'ancienne copie du plugin."_u);
}
