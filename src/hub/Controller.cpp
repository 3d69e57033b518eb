#include "hub/Controller.h"

#include "core/Settings.h"
#include "core/SupportFolder.h"

namespace
{
constexpr int poolThreads = 3;
constexpr int refreshIntervalMs = 250;
constexpr int shutdownWaitMs = 20000;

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

    // Whatever an earlier run left half done is completed or undone before anything else
    // touches the install folders; it is no task of the interface's, so it is not counted.
    pool.addJob ([this] { installer.recoverInterrupted(); });

    startTimer (refreshIntervalMs);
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
}

void Controller::timerCallback()
{
    sendChangeMessage();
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
