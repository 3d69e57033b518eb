// The part of Controller that reads and writes its own small files on the pool, so that
// the interface finds the registry and the news-seen mark in memory.

#include "hub/Controller.h"

#include "core/SafeFile.h"
#include "core/SupportFolder.h"

namespace
{
constexpr juce::int64 maxNewsSeenBytes = 1024;
}

void Controller::reloadInstalled()
{
    // Two readers may race (a finished install, the periodic check): one at a time, so an
    // older read never replaces a newer one.
    const juce::ScopedLock reading (reloadLock);
    auto fresh = std::make_shared<const RegistrySnapshot> (RegistrySnapshot::read (installer));

    const juce::ScopedLock sl (lock);
    const auto changed = installed == nullptr || ! installed->sameContentAs (*fresh);
    installed = std::move (fresh);

    if (changed)
    {
        ++installedChanges;
        markChanged();
    }
}

void Controller::queueDiskCheck()
{
    // At most one check waits or runs; a busy pool only delays it.
    if (closing || diskCheckQueued.exchange (true))
        return;

    pool.addJob ([this] {
        checkDisk();
        diskCheckQueued = false;
    });
}

void Controller::checkDisk()
{
    syncNewsSeen();

    std::shared_ptr<const RegistrySnapshot> current;
    {
        const juce::ScopedLock sl (lock);
        current = installed;
    }

    // Another hub (or a person) may have changed the registry or the folders.
    if (current == nullptr || current->isStale (installer))
        reloadInstalled();
}

juce::File Controller::newsSeenFile() const
{
    return vlm::supportFolder().getChildFile ("news.seen");
}

void Controller::syncNewsSeen()
{
    juce::int64 pending = -1;
    {
        const juce::ScopedLock sl (lock);
        pending = pendingNewsSeen;
    }

    const auto file = newsSeenFile();

    if (pending >= 0)
    {
        // A mark that could not be written stays pending and is tried again at the next check.
        if (! vlm::writeFileAtomically (file, juce::String (pending)))
            return;

        const juce::ScopedLock sl (lock);
        if (pendingNewsSeen == pending)
            pendingNewsSeen = -1;
        newsSeenStamp = vlm::stampOf (file);
        newsSeenRead = true;
        return;
    }

    const auto stamp = vlm::stampOf (file);
    if (newsSeenRead && stamp == newsSeenStamp)
        return;

    const auto stored = vlm::readSmallTextFile (file, maxNewsSeenBytes).getLargeIntValue();

    const juce::ScopedLock sl (lock);
    newsSeenStamp = stamp;
    newsSeenRead = true;

    // A mark made meanwhile in this window is newer than what the file held.
    if (pendingNewsSeen < 0)
    {
        if (! newsSeenKnown || newsSeenAt != stored)
            markChanged();
        newsSeenAt = stored;
        newsSeenKnown = true;
    }
}

bool Controller::hasUnseenNews() const
{
    const juce::ScopedLock sl (lock);
    return newsSeenKnown && ! news.isEmpty() && newsSeenAt < news.getReference (0).createdAt;
}

void Controller::markNewsSeen()
{
    {
        const juce::ScopedLock sl (lock);
        if (news.isEmpty())
            return;

        newsSeenAt = news.getReference (0).createdAt;
        newsSeenKnown = true;
        pendingNewsSeen = newsSeenAt;
    }

    queueDiskCheck();
}

InstallState Controller::installState (const Product& product) const
{
    const auto version = installedVersion (product);

    if (version.isEmpty())
        return product.onMac ? InstallState::notInstalled : InstallState::unavailable;

    return isNewer (product.version, version) ? InstallState::updateAvailable : InstallState::installed;
}

juce::String Controller::installedVersion (const Product& product) const
{
    const juce::ScopedLock sl (lock);
    const auto* entry = installed != nullptr ? installed->find (product.id) : nullptr;
    return entry != nullptr ? entry->version : juce::String();
}

juce::StringArray Controller::presentInstallFolders() const
{
    const juce::ScopedLock sl (lock);
    return installed != nullptr ? installed->presentFolders() : juce::StringArray();
}
