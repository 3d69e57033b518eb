#include "hub/Controller.h"

#include "core/Settings.h"
#include "core/SupportFolder.h"

namespace
{
constexpr int poolThreads = 3;
constexpr int shutdownWaitMs = 20000;

// The timer looks for marked changes every 50 ms and broadcasts at the latest every fifth
// tick (4 Hz); every twentieth tick (once a second) the pool looks at the files on disk.
constexpr int tickMs = 50;
constexpr int broadcastTicks = 5;
constexpr int diskCheckTicks = 20;

juce::String serviceBaseAddress()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("VLM_API", {});
    return configured.isNotEmpty() ? configured : juce::String (vlm::settings::defaultServiceAddress);
}
} // namespace

Controller::Controller()
    : Controller (Installer (Installer::Paths::defaults()))
{
}

Controller::Controller (Installer installerToUse)
    : api (serviceBaseAddress(), Api::defaultHttp()),
      installer (std::move (installerToUse)),
      cacheFile (vlm::supportFolder().getChildFile ("catalog.cache.json")),
      pool (poolThreads)
{
    loadCache();

    // Neither is a task of the interface's, so neither is counted. The registry is read
    // first, so that cards know their state before a slow recovery ends; whatever an earlier
    // run left half done is completed or undone before any install touches the folders.
    queueDiskCheck();
    runQuietly ([this] {
        installer.recoverInterrupted();
        reloadInstalled();
    });

    startTimer (tickMs);
}

Controller::~Controller()
{
    stopTimer();
    closing = true;

    {
        const juce::ScopedLock sl (lock);
        for (auto& [id, flag] : cancelFlags)
            *flag = true;
    }

    pool.removeAllJobs (true, shutdownWaitMs);

    // A news mark that never got its turn on the pool is kept all the same.
    syncNewsSeen();
}

void Controller::timerCallback()
{
    if (++ticksSinceDiskCheck >= diskCheckTicks)
    {
        ticksSinceDiskCheck = 0;
        queueDiskCheck();
    }

    if (stateChanged.exchange (false) || ++ticksSinceBroadcast >= broadcastTicks)
    {
        ticksSinceBroadcast = 0;
        sendChangeMessage();
    }
}

void Controller::runQuietly (std::function<void()> task)
{
    if (! closing)
        pool.addJob (std::move (task));
}

void Controller::run (std::function<void()> task)
{
    // Once the destructor has begun, no task may queue another one behind its back.
    if (closing)
        return;

    ++activeTasks;
    pool.addJob ([this, task = std::move (task)] {
        task();
        --activeTasks;
    });
}

void Controller::setNotice (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    noticeText = text;
}

juce::String Controller::notice() const
{
    const juce::ScopedLock sl (lock);
    return noticeText;
}

void Controller::setJob (const juce::String& productId, const std::function<void (Job&)>& change)
{
    const juce::ScopedLock sl (lock);
    change (jobs[productId]);
}

Job Controller::job (const juce::String& productId) const
{
    const juce::ScopedLock sl (lock);
    const auto found = jobs.find (productId);
    return found != jobs.end() ? found->second : Job();
}

juce::String Controller::platform()
{
#if JUCE_MAC
    return "mac";
#else
    return "linux";
#endif
}
