#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

//==============================================================================
/**
    Shows notifications through the desktop's notification service (the freedesktop one,
    org.freedesktop.Notifications on the session bus), from a thread of its own: a caller
    never waits for D-Bus, and a call waits at most callTimeoutMs for the service. Where the
    desktop has no such service (or no session bus, or no GIO), nothing is shown and nothing
    fails.
*/
class DesktopNotifications
{
public:
    /** Notifications that name this application, with this icon (a theme icon's name). */
    DesktopNotifications (juce::String applicationName, juce::String iconName);

    /** Stops a call on its way at once, and the thread with it; what is still queued is
        dropped. */
    ~DesktopNotifications();

    /** Queues one notification and returns at once. */
    void show (const juce::String& summary, const juce::String& body = {});

    /** How long one call waits for the service's answer. */
    static constexpr int callTimeoutMs = 2000;

private:
    struct Notification
    {
        juce::String summary, body;
    };

    void run();

    const juce::String appName, icon;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Notification> waiting;
    bool closing = false;
    void* cancellable = nullptr; // GCancellable of every call, made with the thread
    std::thread thread; // started with the first notification

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopNotifications)
};
