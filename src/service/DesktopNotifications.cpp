#include "service/DesktopNotifications.h"

#include "service/GioLibrary.h"

namespace
{
constexpr const char* serviceName = "org.freedesktop.Notifications";
constexpr const char* servicePath = "/org/freedesktop/Notifications";

/** The service's own choice of how long a notification shows. */
constexpr gint32 serviceDefaultExpiry = -1;

void forget (const GioLibrary& gio, GError*& error)
{
    if (error != nullptr)
        gio.errorFree (error);
    error = nullptr;
}
} // namespace

DesktopNotifications::DesktopNotifications (juce::String applicationName, juce::String iconName)
    : appName (std::move (applicationName)), icon (std::move (iconName))
{
}

DesktopNotifications::~DesktopNotifications()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        closing = true;
    }
    wake.notify_all();

    // Only ever set when GIO could be opened.
    if (cancellable != nullptr)
        GioLibrary::get()->cancellableCancel (static_cast<GCancellable*> (cancellable));

    if (thread.joinable())
        thread.join();

    if (cancellable != nullptr)
        GioLibrary::get()->objectUnref (cancellable);
}

void DesktopNotifications::show (const juce::String& summary, const juce::String& body)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        if (closing)
            return;

        waiting.push_back ({ summary, body });

        if (! thread.joinable())
        {
            // Made here, before the thread, so that closing can always reach it.
            if (const auto* gio = GioLibrary::get())
                cancellable = gio->cancellableNew();
            thread = std::thread ([this] { run(); });
        }
    }
    wake.notify_all();
}

void DesktopNotifications::run()
{
    const auto* gio = GioLibrary::get();
    auto* const cancel = static_cast<GCancellable*> (cancellable);
    GDBusConnection* bus = nullptr;

    for (;;)
    {
        Notification next;
        {
            std::unique_lock<std::mutex> held (lock);
            wake.wait (held, [this] { return closing || ! waiting.empty(); });
            if (closing)
                break;
            next = waiting.front();
            waiting.pop_front();
        }

        if (gio == nullptr || cancel == nullptr)
            continue;

        GError* error = nullptr;

        // The session bus is GIO's shared connection; one that cannot be reached now is
        // asked for again with the next notification.
        if (bus == nullptr)
        {
            bus = gio->busGetSync (G_BUS_TYPE_SESSION, cancel, &error);
            forget (*gio, error);
            if (bus == nullptr)
                continue;
        }

        auto* arguments = gio->variantNew ("(susssasa{sv}i)",
                                           appName.toRawUTF8(),
                                           guint32 { 0 },
                                           icon.toRawUTF8(),
                                           next.summary.toRawUTF8(),
                                           next.body.toRawUTF8(),
                                           nullptr,
                                           nullptr,
                                           serviceDefaultExpiry);

        // No answer, an error or no service at all: the notification is simply not shown.
        auto* reply = gio->connectionCallSync (bus, serviceName, servicePath, serviceName, "Notify", arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, cancel, &error);
        if (reply != nullptr)
            gio->variantUnref (reply);
        forget (*gio, error);
    }

    if (bus != nullptr)
        gio->objectUnref (bus);
}
