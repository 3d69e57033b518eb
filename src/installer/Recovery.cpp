#include "installer/Recovery.h"

#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/SafeFile.h"
#include "core/Translations.h"
#include "installer/Journal.h"
#include "installer/Placement.h"
#include "installer/RegistryLock.h"

namespace
{
/** The text a file tag was made from (Installer::fileTagFor); empty when it is no such tag. */
juce::String textOfTag (const juce::String& tag)
{
    if (tag.isEmpty() || tag.length() % 2 != 0 || ! tag.containsOnly ("0123456789abcdef"))
        return {};

    juce::MemoryBlock bytes;
    bytes.loadFromHexString (tag);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));
}
} // namespace

bool Recovery::recoverInterrupted (const Installer::OfferedVersion& offered) const
{
    return recoverInterruptedExcept ({}, offered);
}

bool Recovery::recoverInterruptedExcept (const juce::String& heldProductId, const Installer::OfferedVersion& offered) const
{
    bool allSettled = true;

    for (const auto& entry : juce::RangedDirectoryIterator (installer.operationsFolder(), false, "*.journal", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto tag = file.getFileNameWithoutExtension();

        // A product whose lock another thread or process holds is being worked on: its
        // journal is alive. The caller's own product is already locked by the caller.
        std::unique_ptr<vlm::FileLock> operation;
        if (heldProductId.isEmpty() || tag != Installer::fileTagFor (heldProductId))
        {
            operation = vlm::FileLock::tryLock (installer.operationsFolder().getChildFile (tag + ".lock"));
            if (operation == nullptr)
                continue;
        }

        const auto journal = Journal::read (file);

        // A journal that cannot be read cannot guide anything: it only stands in the way.
        if (! journal.has_value() || Installer::fileTagFor (journal->productId) != tag)
        {
            file.deleteFile();
            continue;
        }

        if (settle (*journal))
            file.deleteFile();
        else
            allSettled = false;
    }

    removeLeftovers (heldProductId, offered);
    return allSettled;
}

bool Recovery::settle (const Journal& journal) const
{
    if (journal.operation == "install")
    {
        // Placed when every item is at its target and nothing of it is left to move: then
        // the install is completed, else undone. The registry is written only once every
        // item is placed, so an undone install never needs it changed.
        const bool placed = std::all_of (journal.moves.begin(), journal.moves.end(), [] (const Journal::Move& m) {
            return vlm::pathExists (m.target) && ! vlm::pathExists (m.source) && ! vlm::pathExists (vlm::crossDeviceTemporaryFor (m.target));
        });

        if (! placed)
            return Placement (installer).rollBackInstall (journal);

        return Placement (installer).commitInstall (journal) && Placement (installer).finishInstall (journal);
    }

    // Uninstall: while the registry still lists the product and every item is either in its
    // place or set aside, everything goes back. Otherwise the removal is completed.
    const bool listed = Installer::entryOf (installer.readRegistry(), journal.productId).getDynamicObject() != nullptr;
    const bool whole = std::all_of (journal.moves.begin(), journal.moves.end(), [] (const Journal::Move& m) {
        return vlm::pathExists (m.target) || vlm::pathExists (m.aside);
    });

    juce::Array<Installer::FileAction> actions;
    if (listed && whole)
    {
        for (const auto& m : journal.moves)
            if (! vlm::pathExists (m.target))
                actions.add ({ true, m.aside, m.target });

        return installer.apply (actions, "VLM Vavezi doit supprimer des fichiers dans les dossiers du système."_u);
    }

    if (listed)
    {
        const RegistryLock locked (installer.paths.registry);
        auto current = installer.readRegistry();
        current.getDynamicObject()->removeProperty (journal.productId);
        if (! locked.isLocked() || ! installer.writeRegistry (current))
            return false;
    }

    for (const auto& m : journal.moves)
        if (vlm::pathExists (m.aside))
            actions.add ({ false, m.aside, {} });

    return installer.apply (actions, "VLM Vavezi doit supprimer des fichiers dans les dossiers du système."_u);
}

bool Recovery::worthResuming (const juce::File& partial, const Installer::OfferedVersion& offered)
{
    // "<product tag>.<version tag>.part", and nothing else, is a partial download of ours.
    const auto name = partial.getFileName();
    const auto id = textOfTag (name.upToFirstOccurrenceOf (".", false, false));
    const auto version = textOfTag (name.fromFirstOccurrenceOf (".", false, false).upToLastOccurrenceOf (".part", false, false));
    if (id.isEmpty() || version.isEmpty() || name != Installer::fileTagFor (id) + "." + Installer::fileTagFor (version) + ".part")
        return false;

    if (partial.getLastModificationTime() < juce::Time::getCurrentTime() - Installer::partialDownloadLifetime())
        return false;

    return offered == nullptr || offered (id, version);
}

void Recovery::removeLeftovers (const juce::String& heldProductId, const Installer::OfferedVersion& offered) const
{
    // Every download and unpacking folder starts with its product's tag; one that a live
    // operation holds stays, and so does one that a kept journal still names.
    const auto unused = [&] (const juce::String& tag) {
        if (tag.isEmpty() || ! tag.containsOnly ("0123456789abcdef"))
            return true; // left by an older hub, or by hand: nothing of ours uses it

        if (heldProductId.isNotEmpty() && tag == Installer::fileTagFor (heldProductId))
            return ! installer.operationsFolder().getChildFile (tag + ".journal").exists();

        return vlm::FileLock::tryLock (installer.operationsFolder().getChildFile (tag + ".lock")) != nullptr
               && ! installer.operationsFolder().getChildFile (tag + ".journal").exists();
    };

    juce::StringArray names;
    if (vlm::listFolder (installer.paths.downloads, names))
    {
        for (const auto& name : names)
        {
            const auto file = installer.paths.downloads.getChildFile (name);
            const auto tag = name.upToFirstOccurrenceOf (".", false, false);

            // The caller's own product decides about its partial downloads itself.
            if (name.endsWith (".part") && heldProductId.isNotEmpty() && tag == Installer::fileTagFor (heldProductId))
                continue;

            if (name.endsWith (".part") && worthResuming (file, offered))
                continue;

            if (unused (tag))
                vlm::removeItem (file);
        }
    }

    // Journals and registry writes cut short by a dead process leave their temporary files.
    vlm::removeAbandonedTemporaries (installer.operationsFolder());
    vlm::removeAbandonedTemporaries (installer.paths.registry.getParentDirectory());
}
