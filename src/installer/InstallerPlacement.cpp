/*
 * Takes a package already on disk through verification, unpacking and placement, and leaves either
 * the new version recorded or the earlier one put back. The plan is written to a journal before
 * the first item moves; then the items are placed, the registry entry is committed, and backups
 * and superseded copies are removed. A failed placement is rolled back from the same journal. When
 * an undo or cleanup cannot finish, the journal stays on disk for recovery. One item in a folder
 * the user may not write sends the whole placement through the administrator runner.
 */
#include "installer/Installer.h"

#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/Journal.h"
#include "installer/RegistryLock.h"
#include "installer/Unpacker.h"

namespace
{
// Two minutes, in milliseconds.
constexpr int unpackTimeoutMs = 120000;

/** A package may expand to this many times its size, and never less than this floor:
        a few hundred kilobytes that claim gigabytes are refused before they fill the disk. */
constexpr juce::int64 unpackFloorBytes = juce::int64 (256) << 20;
// The larger of the two limits wins: a 1 MB package may expand to 256 MB, a 20 MB one to 400 MB.
constexpr juce::int64 unpackRatio = 20;

const char* const registryFailure = "Impossible d'enregistrer l'installation.";

/** Removes the unpacking folder whatever way the install leaves, unless a journal kept for
        recovery still names it. */
struct UnpackingFolder
{
    juce::File path;
    // Mutable because the install holds the folder as a const object and still has to set this
    // once a journal must outlive it.
    mutable bool keep = false;

    ~UnpackingFolder()
    {
        if (! keep)
            vlm::removeItem (path);
    }
};

juce::File backupFor (const juce::File& target)
{
    return AdminOperations::backupFor (target);
}

/** Does the source exist, and does its real path, links resolved, lie in the unpacking folder? */
bool liesInside (const juce::File& source, const juce::File& unpacked)
{
    // Both sides are resolved, since the downloads folder may itself be reached through a link. A
    // link in the package that points outside resolves to a path outside and is refused.
    const auto real = vlm::realPathOf (source);
    return real != juce::File() && real.isAChildOf (vlm::realPathOf (unpacked));
}

juce::String missingItemMessage (const juce::String& path)
{
    return "L'archive ne contient pas « "_u + path + " »."_u;
}

// Records the targets, in item order, so the moves must be complete before this is called. The
// first one is what installedFile later returns.
juce::var entryFor (const juce::String& version, const Journal& journal)
{
    juce::Array<juce::var> placedPaths;
    for (const auto& m : journal.moves)
        placedPaths.add (m.target.getFullPathName());

    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("version", version);
    entry->setProperty ("paths", placedPaths);
    // Ownership passes to the returned var, which counts references to the object.
    return entry.release();
}
} // namespace

// A destination may not exist yet, so the nearest existing folder above it decides: for "/a/b/c"
// with only "/a" present, "/a" is tested. The parent comparison ends the loop at the root, which
// is its own parent.
bool Installer::needsAdministrator (const juce::File& destination) const
{
    auto folder = destination;
    while (! folder.exists() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    return ! writeAccess (folder);
}

juce::String Installer::installFromFile (const juce::String& id,
                                         const juce::String& version,
                                         const juce::File& package,
                                         const juce::String& checksum,
                                         const juce::Array<Item>& items,
                                         const Progress& progress) const
{
    // Held until this method returns, so placement, registry update and cleanup of one product all
    // happen under its lock.
    const vlm::FileLock operation (operationLockFor (id));
    if (! operation.isLocked())
        return registryFailure;

    recoverInterruptedExcept (id);
    const std::atomic<bool> neverCancelled { false };
    return installPackage (id, version, package, checksum, items, progress, neverCancelled);
}

juce::String Installer::installPackage (const juce::String& id,
                                        const juce::String& version,
                                        const juce::File& package,
                                        const juce::String& checksum,
                                        const juce::Array<Item>& items,
                                        const Progress& progress,
                                        const std::atomic<bool>& cancel,
                                        const juce::String& knownSha256) const
{
    // Comes before anything is unpacked: a refused package leaves no folder behind.
    if (auto refused = verifyPackage (package, checksum, items, progress, knownSha256); refused.isNotEmpty())
        return refused;

    progress (0.88, "Extraction");

    const UnpackingFolder folder { paths.downloads.getChildFile (fileTagFor (id) + ".unpack-" + vlm::uniqueSuffix()) };
    const auto& unpacked = folder.path;
    vlm::ensureFolder (unpacked);

    const auto limit = juce::jmax (unpackFloorBytes, package.getSize() * unpackRatio);
    // Unpacking also returns false when it was cancelled, so the flag decides which message the
    // user sees.
    if (! vlm::unpackArchive (package, unpacked, limit, unpackTimeoutMs, &cancel))
        return cancel ? "Annulé."_u : juce::String ("L'archive est illisible.");

    // The last moment to stop: from here on the placement runs to its end or is undone.
    if (cancel)
        return "Annulé."_u;

    progress (0.94, "Installation");

    Journal journal;
    journal.operation = "install";
    journal.productId = id;
    journal.unpacked = unpacked;
    // Saved now because the commit overwrites this entry, and finishInstall needs the old paths to
    // find superseded copies.
    journal.previousEntry = entryOf (readRegistry(), id);

    bool privileged = false;
    for (const auto& item : items)
    {
        const auto source = unpacked.getChildFile (item.path);
        if (! liesInside (source, unpacked))
            return missingItemMessage (item.path);

        // Only the last name of the item's path is kept: "VST3/A.vst3" lands as "A.vst3" directly
        // in the destination. Whether a copy is there already is noted before anything moves,
        // because a rollback cannot tell afterwards.
        const auto target = destinationFor (item.to).getChildFile (source.getFileName());
        journal.moves.add ({ target, backupFor (target), source, vlm::pathExists (target) });

        if (! privileged)
            privileged = needsAdministrator (destinationFor (item.to));
    }

    // Two items naming one source: only the first can take it. (The privileged step finds
    // out itself, and undoes what it did.)
    if (! privileged)
        for (int i = 1; i < journal.moves.size(); ++i)
            for (int j = 0; j < i; ++j)
                if (journal.moves[i].source == journal.moves[j].source)
                    return missingItemMessage (items[i].path);
    // Every return above this line leaves the destination folders as they were, and the unpacking
    // folder is removed on the way out.
    journal.entry = entryFor (version, journal);

    // Backups left by an older hub that had no journal are only clutter.
    if (! privileged)
        for (const auto& m : journal.moves)
            vlm::removeItem (m.aside);

    // Must be on disk before the first move. If the process is killed during placement, this
    // record is what tells recovery which targets were touched.
    if (! journal.write (journalFileFor (id)))
        return registryFailure;

    const auto placementFailure = privileged ? placeWithPrivileges (journal) : placeDirectly (journal);
    if (placementFailure.isNotEmpty())
    {
        // After a complete undo the journal has nothing left to describe and goes. Otherwise it
        // stays together with the unpacking folder it names, and the user still gets the
        // placement's own message.
        if (rollBackInstall (journal))
            journalFileFor (id).deleteFile();
        else
            folder.keep = true;
        return placementFailure;
    }

    if (! commitInstall (journal))
    {
        // With our own rights the earlier copies are still there to go back to. A privileged
        // placement has let go of them: the journal lets recovery record what is in place.
        if (! privileged && rollBackInstall (journal))
            journalFileFor (id).deleteFile();
        else
            folder.keep = true;
        return registryFailure;
    }

    // The registry already holds the new version, so a failed cleanup does not fail the install;
    // the journal simply stays so that the cleanup can be completed later.
    if (finishInstall (journal))
        journalFileFor (id).deleteFile();

    progress (1.0, "Terminé"_u);
    return {};
}

// Each item takes two renames: the earlier copy goes to its backup name, then the new item takes
// the free place. The first failure ends the loop without undoing anything; items already placed
// stay until the caller runs rollBackInstall.
juce::String Installer::placeDirectly (const Journal& journal) const
{
    for (const auto& m : journal.moves)
    {
        const auto folder = m.target.getParentDirectory();
        vlm::ensureFolder (folder);

        if (m.hadEarlierCopy && ! vlm::moveItem (m.target, m.aside))
            return "Impossible de remplacer « "_u + m.target.getFileName() + " » (droits insuffisants ?)."_u;

        if (! vlm::moveItem (m.source, m.target))
            return "Impossible d'installer « "_u + m.target.getFileName() + " » dans "_u + folder.getFullPathName() + ".";
    }

    return {};
}

// Hands over all items in one request, so there is one password dialog. A false result does not
// tell a refused password from a failed operation, and the message covers both.
juce::String Installer::placeWithPrivileges (const Journal& journal) const
{
    AdminOperations operations;
    for (const auto& m : journal.moves)
        operations.place (m.source, m.target);

    if (! adminRunner (operations, "VLM Vavezi doit installer dans les dossiers du système."_u))
        return "Installation annulée ou refusée (mot de passe administrateur requis)."_u;

    return {};
}

bool Installer::commitInstall (const Journal& journal) const
{
    // Covers reading as well as writing: two products installed at the same moment would otherwise
    // each write back a registry without the other's entry.
    const RegistryLock locked (paths.registry);
    if (! locked.isLocked())
        return false;

    auto registry = readRegistry();
    registry.getDynamicObject()->setProperty (journal.productId, journal.entry);
    return writeRegistry (registry);
}

// Decides from what is on disk rather than from how far the placement got, so it works for a stop
// at any point. Moves are undone last to first. If nothing was changed the list is empty, and
// apply succeeds without a prompt.
bool Installer::rollBackInstall (const Journal& journal) const
{
    juce::Array<FileAction> actions;

    for (int i = journal.moves.size(); --i >= 0;)
    {
        const auto& m = journal.moves.getReference (i);
        const auto temporary = vlm::crossDeviceTemporaryFor (m.target);

        // A move between two file systems may have left a half-written copy under this name.
        if (vlm::pathExists (temporary))
            actions.add ({ false, temporary, {} });

        if (m.hadEarlierCopy)
        {
            // No backup means the earlier copy never left its place.
            if (vlm::pathExists (m.aside))
            {
                // Removal goes first to free the name for the backup. If the placement stopped
                // between its two renames, the target is already absent and the backup alone has
                // to return.
                actions.add ({ false, m.target, {} });
                actions.add ({ true, m.aside, m.target });
            }
        }
        else if (vlm::pathExists (m.target))
        {
            // Nothing stood here before, so whatever is here now came from this install.
            actions.add ({ false, m.target, {} });
        }
    }

    if (! apply (actions, "VLM Vavezi doit installer dans les dossiers du système."_u))
        return false;

    // Only after a full undo: on failure the journal is kept and still names this folder.
    vlm::removeItem (journal.unpacked);
    return true;
}

// Call it only after the commit, since it deletes the backups a rollback would need. The result
// speaks for the backups alone; leftovers of the unpacking folder or of superseded copies do not
// change it.
bool Installer::finishInstall (const Journal& journal) const
{
    juce::Array<FileAction> actions;
    juce::Array<juce::File> placed;

    for (const auto& m : journal.moves)
    {
        placed.add (m.target);
        // Backups that are already gone are not queued, so a placement that left none causes no
        // second password dialog.
        if (vlm::pathExists (m.aside))
            actions.add ({ false, m.aside, {} });
    }

    const bool done = apply (actions, "VLM Vavezi doit installer dans les dossiers du système."_u);
    vlm::removeItem (journal.unpacked);
    removeSupersededCopies (journal.previousEntry, placed);
    return done;
}

bool Installer::apply (const juce::Array<FileAction>& actions, const juce::String& prompt) const
{
    // The index of the first failure marks where the privileged request starts; actions before it
    // are not repeated.
    for (int i = 0; i < actions.size(); ++i)
    {
        const auto& a = actions.getReference (i);
        const bool done = a.rename ? vlm::moveItem (a.from, a.to) : vlm::removeItem (a.from);
        if (done)
            continue;

        // What our own rights cannot do, one privileged step does, in the same order.
        AdminOperations rest;
        for (int j = i; j < actions.size(); ++j)
        {
            const auto& next = actions.getReference (j);
            if (next.rename)
                rest.move (next.from, next.to);
            else
                rest.remove (next.from);
        }
        return adminRunner (rest, prompt);
    }

    return true;
}

// Deletes copies that the previous entry recorded and this install did not place again. If
// "A.vst3" was recorded in the user's own plug-in folder and now sits in the system one, the old
// copy goes, provided its folder is listed as legacy. A first install has no previous paths and
// returns at once.
void Installer::removeSupersededCopies (const juce::var& previousEntry, const juce::Array<juce::File>& placed) const
{
    auto* previousPaths = previousEntry["paths"].getArray();
    if (previousPaths == nullptr)
        return;

    juce::StringArray stubborn;

    for (const auto& recorded : *previousPaths)
    {
        const auto old = fileFromRecord (recorded);
        if (old == juce::File() || placed.contains (old))
            continue;

        for (const auto& legacy : paths.legacyFolders)
        {
            // Being recorded is not enough: the path must also lie in a legacy folder, which
            // limits what a damaged registry can get deleted. The app bundle named here is left
            // alone wherever it is recorded.
            if (old.isAChildOf (legacy) && old.getFileName() != "VLM Vavezi.app" && old.exists())
            {
                if (! old.deleteRecursively())
                    stubborn.add (old.getFullPathName());
                // One matching folder settles it; a path under two nested legacy folders is not
                // tried twice.
                break;
            }
        }
    }

    if (stubborn.isEmpty())
        return;

    // Copies that resisted are collected first, so they cost one password dialog together.
    AdminOperations removals;
    for (const auto& path : stubborn)
        removals.remove (juce::File (path));

    // The answer is not used: the new version is in place and recorded, and a refusal only leaves
    // the old copy where it was.
    adminRunner (removals, "VLM Vavezi doit supprimer l'ancienne copie du plugin."_u);
}
