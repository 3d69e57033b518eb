#include "installer/Installer.h"

#include "core/Translations.h"
#include "installer/FileSystem.h"
#include "installer/Unpacker.h"

#include <grp.h>

namespace
{
constexpr int unpackTimeoutMs = 120000;

/** A package may expand to this many times its size, and never less than this floor:
        a few hundred kilobytes that claim gigabytes are refused before they fill the disk. */
constexpr juce::int64 unpackFloorBytes = juce::int64 (256) << 20;
constexpr juce::int64 unpackRatio = 20;

/** Deletes the unpacking folder, whatever way the install leaves. */
struct Cleanup
{
    juce::File folder;
    ~Cleanup() { folder.deleteRecursively(); }
};

juce::String q (const juce::File& f) { return shellQuote (f.getFullPathName()); }

juce::File backupFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + ".vlmold");
}

/** Does the source exist, and does its real path, links resolved, lie in the unpacking folder? */
bool liesInside (const juce::File& source, const juce::File& unpacked)
{
    const auto real = vlm::realPathOf (source);
    return real != juce::File() && real.isAChildOf (vlm::realPathOf (unpacked));
}

juce::String adminOwnership()
{
    // Systems without a "wheel" group give root's own group the installed files.
    return ::getgrnam ("wheel") != nullptr ? "root:wheel" : "root:root";
}

juce::String missingItemMessage (const juce::String& path)
{
    return "L'archive ne contient pas « "_u + path + " »."_u;
}
} // namespace

juce::CriticalSection& Installer::registryLock()
{
    static juce::CriticalSection lock;
    return lock;
}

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
    if (auto refused = verifyPackage (package, checksum, items, progress); refused.isNotEmpty())
        return refused;

    progress (0.88, "Extraction");

    const auto unpacked = paths.downloads.getChildFile (id + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    vlm::ensureFolder (unpacked);
    const Cleanup cleanup { unpacked };

    const auto limit = juce::jmax (unpackFloorBytes, package.getSize() * unpackRatio);
    if (! vlm::unpackArchive (package, unpacked, limit, unpackTimeoutMs))
        return "L'archive est illisible.";

    progress (0.94, "Installation");

    bool privileged = false;
    for (const auto& item : items)
    {
        if (! liesInside (unpacked.getChildFile (item.path), unpacked))
            return missingItemMessage (item.path);

        if (! privileged)
            privileged = needsAdministrator (destinationFor (item.to));
    }

    juce::Array<Placed> placed;
    const auto outcome = privileged ? placeWithPrivileges (unpacked, items, placed)
                                    : placeDirectly (unpacked, items, placed);
    if (outcome.isNotEmpty())
        return outcome;

    juce::var previousEntry;
    {
        const juce::ScopedLock sl (registryLock());

        auto registry = readRegistry();
        previousEntry = entryOf (registry, id);

        juce::Array<juce::var> placedPaths;
        for (const auto& p : placed)
            placedPaths.add (p.target.getFullPathName());

        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("version", version);
        entry->setProperty ("paths", placedPaths);
        registry.getDynamicObject()->setProperty (id, entry.release());

        if (! writeRegistry (registry))
        {
            rollback (placed);
            return "Impossible d'enregistrer l'installation.";
        }
    }

    removeSupersededCopies (previousEntry, placed);

    progress (1.0, "Terminé"_u);
    return {};
}

juce::String Installer::placeDirectly (const juce::File& unpacked, const juce::Array<Item>& items, juce::Array<Placed>& placed) const
{
    for (const auto& item : items)
    {
        const auto source = unpacked.getChildFile (item.path);
        const auto folder = destinationFor (item.to);
        const auto target = folder.getChildFile (source.getFileName());

        // Two items naming one source: the first has already taken it.
        if (! liesInside (source, unpacked))
        {
            rollback (placed);
            return missingItemMessage (item.path);
        }

        vlm::ensureFolder (folder);

        juce::File backup;
        if (target.exists())
        {
            backup = backupFor (target);
            backup.deleteRecursively();

            if (! vlm::moveItem (target, backup))
            {
                rollback (placed);
                return "Impossible de remplacer « "_u + target.getFileName() + " » (droits insuffisants ?)."_u;
            }
        }

        if (! vlm::moveItem (source, target))
        {
            if (backup != juce::File())
                vlm::moveItem (backup, target);
            rollback (placed);
            return "Impossible d'installer « "_u + target.getFileName() + " » dans "_u + folder.getFullPathName() + ".";
        }

        placed.add ({ target, backup });
    }

    return {};
}

juce::String Installer::placeWithPrivileges (const juce::File& unpacked, const juce::Array<Item>& items, juce::Array<Placed>& placed) const
{
    juce::String script ("set -e\n");
    juce::String undo;
    juce::String removeBackups;

    for (const auto& item : items)
    {
        const auto source = unpacked.getChildFile (item.path);
        const auto folder = destinationFor (item.to);
        const auto target = folder.getChildFile (source.getFileName());
        const auto backup = backupFor (target);

        script << "mkdir -p " << q (folder) << "\n"
               << "rm -rf " << q (backup) << "\n"
               << "if [ -e " << q (target) << " ]; then mv " << q (target) << " " << q (backup) << "; fi\n"
               << "mv " << q (source) << " " << q (target) << " || { " << undo << " rm -rf " << q (target)
               << "; if [ -e " << q (backup) << " ]; then mv " << q (backup) << " " << q (target) << "; fi; exit 1; }\n"
               << "chown -R " << adminOwnership() << " " << q (target) << "\n"
               << "chmod -R go-w " << q (target) << "\n";

        undo << "rm -rf " << q (target) << "; if [ -e " << q (backup) << " ]; then mv " << q (backup) << " " << q (target) << "; fi;";
        removeBackups << "rm -rf " << q (backup) << "\n";
        placed.add ({ target, {} });
    }

    script << removeBackups;

    if (! adminRunner (script, "VLM Vavezi doit installer dans les dossiers du système."_u))
    {
        placed.clear();
        return "Installation annulée ou refusée (mot de passe administrateur requis)."_u;
    }

    return {};
}

void Installer::rollback (const juce::Array<Placed>& placed)
{
    for (int i = placed.size(); --i >= 0;)
    {
        const auto& p = placed.getReference (i);
        p.target.deleteRecursively();

        if (p.backup != juce::File())
            vlm::moveItem (p.backup, p.target);
    }
}

void Installer::removeSupersededCopies (const juce::var& previousEntry, const juce::Array<Placed>& placed) const
{
    for (const auto& p : placed)
        if (p.backup != juce::File())
            p.backup.deleteRecursively();

    auto* previousPaths = previousEntry["paths"].getArray();
    if (previousPaths == nullptr)
        return;

    juce::StringArray stubborn;

    for (const auto& recorded : *previousPaths)
    {
        const auto old = fileFromRecord (recorded);
        if (old == juce::File())
            continue;

        const bool placedAgain = std::any_of (placed.begin(), placed.end(), [&] (const Placed& p) { return p.target == old; });
        if (placedAgain)
            continue;

        for (const auto& legacy : paths.legacyFolders)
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

    juce::String script ("set -e\n");
    for (const auto& path : stubborn)
        script << "rm -rf " << shellQuote (path) << "\n";

    adminRunner (script, "VLM Vavezi doit supprimer l'ancienne copie du plugin."_u);
}
