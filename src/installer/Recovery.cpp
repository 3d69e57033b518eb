#include "installer/Recovery.h"

#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/SafeFile.h"

Recovery::Recovery (const DiskLayout& layoutToUse, const ManagedFolders& foldersToUse, const JournalSettler& settlerToUse)
    : layout (layoutToUse), folders (foldersToUse), settler (settlerToUse)
{
}

bool Recovery::recoverInterrupted (const OfferedVersion& offered) const
{
    return recoverInterruptedExcept ({}, offered);
}

bool Recovery::recoverInterruptedExcept (const juce::String& heldProductId, const OfferedVersion& offered) const
{
    bool allSettled = true;

    for (const auto& file : layout.journals())
    {
        const auto tag = DiskLayout::tagOfJournal (file);

        // A product whose lock another thread or process holds is being worked on: its
        // journal is alive. The caller's own product is already locked by the caller.
        std::unique_ptr<vlm::FileLock> operation;
        if (heldProductId.isEmpty() || tag != DiskLayout::tagFor (heldProductId))
        {
            operation = vlm::FileLock::tryLock (layout.operationLockWithTag (tag));
            if (operation == nullptr)
                continue;
        }

        const auto journal = Journal::read (file);

        // A journal that cannot be read cannot guide anything: it only stands in the way.
        if (! journal.has_value() || DiskLayout::tagFor (journal->productId) != tag)
        {
            file.deleteFile();
            continue;
        }

        // One that would move or remove something elsewhere is no journal of ours to follow:
        // nothing is done, and it stays for someone to look at.
        if (! staysInside (*journal))
        {
            allSettled = false;
            continue;
        }

        if (settler.settle (*journal, file))
            file.deleteFile();
        else
            allSettled = false;
    }

    removeLeftovers (heldProductId, offered);
    return allSettled;
}

bool Recovery::staysInside (const Journal& journal) const
{
    // The same test as an uninstall makes of the registry's paths, and an empty path names
    // nothing to touch.
    const auto isWork = [this] (const juce::File& f) { return f == juce::File() || folders.holdsWork (f); };

    if (! isWork (journal.unpacked))
        return false;

    return std::all_of (journal.moves.begin(), journal.moves.end(), [&] (const Journal::Move& m) {
        return folders.contains (m.target) && folders.contains (m.aside) && isWork (m.source);
    });
}

bool Recovery::worthResuming (const juce::File& partial, const OfferedVersion& offered)
{
    // A partial download of ours, and nothing else, names its product and version.
    juce::String id, version;
    if (! DiskLayout::readPartialDownloadName (partial.getFileName(), id, version))
        return false;

    if (partial.getLastModificationTime() < juce::Time::getCurrentTime() - partialDownloadLifetime())
        return false;

    return offered == nullptr || offered (id, version);
}

void Recovery::removeLeftovers (const juce::String& heldProductId, const OfferedVersion& offered) const
{
    // Every download and unpacking folder starts with its product's tag; one that a live
    // operation holds stays, and so does one that a kept journal still names.
    const auto unused = [&] (const juce::String& tag) {
        if (! DiskLayout::isTag (tag))
            return true; // left by an older hub, or by hand: nothing of ours uses it

        if (heldProductId.isNotEmpty() && tag == DiskLayout::tagFor (heldProductId))
            return ! layout.journalWithTag (tag).exists();

        return vlm::FileLock::tryLock (layout.operationLockWithTag (tag)) != nullptr
               && ! layout.journalWithTag (tag).exists();
    };

    const auto& work = layout.workFolder();
    juce::StringArray names;
    if (vlm::listFolder (work, names))
    {
        for (const auto& name : names)
        {
            const auto file = work.getChildFile (name);
            const auto tag = DiskLayout::tagOfWorkEntry (name);
            const bool partial = DiskLayout::looksLikePartialDownload (name);

            // The caller's own product decides about its partial downloads itself.
            if (partial && heldProductId.isNotEmpty() && tag == DiskLayout::tagFor (heldProductId))
                continue;

            if (partial && worthResuming (file, offered))
                continue;

            if (unused (tag))
                vlm::removeItem (file);
        }
    }

    // Journals and registry writes cut short by a dead process leave their temporary files.
    vlm::removeAbandonedTemporaries (layout.operationsFolder());
    vlm::removeAbandonedTemporaries (layout.registryFolder());
    vlm::removeAbandonedTemporaries (layout.manifestsFolder());
}
