#include "installer/Installer.h"

#include "core/FileLock.h"
#include "core/FileSystem.h"
#include "core/Translations.h"
#include "installer/Sha256.h"

namespace
{
constexpr int pollIntervalMs = 100;
constexpr double downloadShare = 0.8;

/** Watches a download from its own thread: wakes the poller when it ends, and holds the
        transfer still the moment it grows past the announced size, until the poller drops it. */
class DownloadWatch : public juce::URL::DownloadTaskListener
{
public:
    explicit DownloadWatch (juce::int64 expected) : expectedSize (expected) {}

    ~DownloadWatch() override { release.signal(); }

    void finished (juce::URL::DownloadTask*, bool) override { wakeUp.signal(); }

    void progress (juce::URL::DownloadTask*, juce::int64 downloaded, juce::int64) override
    {
        if (expectedSize > 0 && downloaded > expectedSize)
        {
            overflow = true;
            wakeUp.signal();
            release.wait (10000);
        }
    }

    /** Waits for the next pass: one poll interval, or less when something happened. */
    void waitForPass() { wakeUp.wait (pollIntervalMs); }

    /** Lets a held transfer go on to notice that its task is being dropped. */
    void letGo() { release.signal(); }

    std::atomic<bool> overflow { false };

private:
    const juce::int64 expectedSize;
    juce::WaitableEvent wakeUp, release;
};
/** Stopping a transfer waits for the network read under way, which can take a second.
        The user's cancel must not: the task and the watch it calls are let go on a thread
        of their own. */
std::atomic<int> discardsUnderWay { 0 };

void discardInBackground (std::unique_ptr<juce::URL::DownloadTask> task, std::shared_ptr<DownloadWatch> watch)
{
    watch->letGo();
    ++discardsUnderWay;
    std::thread ([task = std::move (task), watch = std::move (watch)]() mutable {
        task.reset();
        watch.reset();
        --discardsUnderWay;
    })
        .detach();
}
} // namespace

juce::String Installer::install (const juce::String& id,
                                 const juce::String& version,
                                 const juce::URL& url,
                                 juce::int64 expectedSize,
                                 const juce::String& checksum,
                                 const juce::Array<Item>& items,
                                 const Progress& progress,
                                 const std::atomic<bool>& cancel) const
{
    // One operation per product at a time, in this process and in any other instance.
    const vlm::FileLock operation (operationLockFor (id), cancel);
    if (! operation.isLocked())
        return cancel ? "Annulé."_u : "Impossible de démarrer le téléchargement."_u;

    recoverInterruptedExcept (id);
    vlm::ensureFolder (paths.downloads);

    const auto partial = partialDownloadFor (id, version);
    partial.deleteFile();

    progress (0.0, "Téléchargement"_u);

    auto watch = std::make_shared<DownloadWatch> (expectedSize);
    auto task = juce::URL (url).downloadToFile (partial, juce::URL::DownloadTaskOptions().withListener (watch.get()));

    if (task == nullptr)
    {
        partial.deleteFile();
        return "Impossible de démarrer le téléchargement."_u;
    }

    auto dropTask = [&] {
        discardInBackground (std::move (task), watch);
        partial.deleteFile();
    };

    while (! task->isFinished())
    {
        if (cancel)
        {
            dropTask();
            return "Annulé."_u;
        }

        // A server that sends more than it announced must not fill the disk.
        if (watch->overflow)
        {
            dropTask();
            return "Le fichier téléchargé est incomplet."_u;
        }

        const auto downloaded = static_cast<double> (task->getLengthDownloaded());
        const auto total = task->getTotalLength();
        double fraction = 0.0;

        if (total > 0)
            fraction = downloaded * downloadShare / static_cast<double> (total);
        else if (expectedSize > 0)
            fraction = downloaded * downloadShare / static_cast<double> (expectedSize);

        progress (fraction, "Téléchargement"_u);
        watch->waitForPass();
    }

    if (task->hadError() || task->statusCode() < 200 || task->statusCode() > 299)
    {
        dropTask();
        return "Le téléchargement a échoué. Vérifie ta connexion et réessaie."_u;
    }

    task.reset();

    if (watch->overflow || (expectedSize > 0 && partial.getSize() != expectedSize))
    {
        partial.deleteFile();
        return "Le fichier téléchargé est incomplet."_u;
    }

    const auto result = installPackage (id, version, partial, checksum, items, progress, cancel);
    partial.deleteFile();
    return result;
}

juce::File Installer::partialDownloadFor (const juce::String& id, const juce::String& version) const
{
    // Both come from the catalogue: as hexadecimal they can name nothing but this file.
    return paths.downloads.getChildFile (fileTagFor (id) + "." + fileTagFor (version) + ".part");
}

void Installer::finishDiscardedDownloads (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (discardsUnderWay > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (10);
}

juce::String Installer::verifyPackage (const juce::File& package, const juce::String& checksum, const juce::Array<Item>& items, const Progress& progress) const
{
    for (const auto& item : items)
        if (! safeRelativePath (item.path) || destinationFor (item.to) == juce::File())
            return "Description d'installation invalide.";

    progress (0.82, "Vérification"_u);

    const auto actual = vlm::sha256OfFile (package);
    if (actual.isEmpty() || ! actual.equalsIgnoreCase (checksum))
        return "Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé."_u;

    return {};
}
