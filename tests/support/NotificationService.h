#pragma once

#include <gio/gio.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

//==============================================================================
/**
    A desktop notification service (org.freedesktop.Notifications, its Notify method only)
    on the test run's own session bus, with a connection and a thread of its own: it records
    the notifications one application sends it and answers each with a new id. The tests run under
    dbus-run-session, so the name is free unless another test holds it (they take turns).
*/
class NotificationService
{
public:
    struct Received
    {
        juce::String appName, icon, summary, body;
    };

    /** A service that records the notifications of one application (others, such as those
        of programs that other tests run on the same bus, are answered and left out) and
        answers every call, or (answering false) keeps that application's calls unanswered,
        as a hung desktop would. */
    explicit NotificationService (juce::String applicationName, bool answering = true) : recordedApp (std::move (applicationName)), answers (answering)
    {
        thread = std::thread ([this] { run(); });
        owned.wait (10000);
    }

    ~NotificationService()
    {
        stopping = true;
        g_main_context_wakeup (context);
        thread.join();
        g_main_context_unref (context);
    }

    /** True once the service holds its name on the bus. */
    bool isRunning() const { return holdsName; }

    /** A copy of what arrived so far, in order. */
    std::vector<Received> received() const
    {
        const std::lock_guard<std::mutex> held (lock);
        return notifications;
    }

    /** Waits until this many notifications arrived; false when the time ran out first. */
    bool waitForCount (size_t count, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> held (lock);
        return arrived.wait_for (held, std::chrono::milliseconds (timeoutMs), [&] { return notifications.size() >= count; });
    }

private:
    static constexpr const char* introspection = "<node><interface name='org.freedesktop.Notifications'>"
                                                 "<method name='Notify'>"
                                                 "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
                                                 "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
                                                 "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
                                                 "<arg type='u' direction='out'/>"
                                                 "</method></interface></node>";

    static void methodCalled (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        auto& service = *static_cast<NotificationService*> (self);
        if (juce::String (method) != "Notify")
        {
            g_dbus_method_invocation_return_dbus_error (invocation, "org.freedesktop.DBus.Error.UnknownMethod", "only Notify");
            return;
        }

        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gint32 expiry = 0;
        GVariant *actions = nullptr, *hints = nullptr;
        g_variant_get (parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &expiry);
        g_variant_unref (actions);
        g_variant_unref (hints);

        if (juce::String::fromUTF8 (app) != service.recordedApp)
        {
            g_dbus_method_invocation_return_value (invocation, g_variant_new ("(u)", guint32 { 0 }));
            return;
        }

        guint32 id = 0;
        {
            const std::lock_guard<std::mutex> held (service.lock);
            service.notifications.push_back ({ juce::String::fromUTF8 (app), juce::String::fromUTF8 (icon), juce::String::fromUTF8 (summary), juce::String::fromUTF8 (body) });
            id = static_cast<guint32> (service.notifications.size());
        }
        service.arrived.notify_all();

        if (service.answers)
            g_dbus_method_invocation_return_value (invocation, g_variant_new ("(u)", id));
        else
            service.unanswered.push_back (invocation);
    }

    static void nameAcquired (GDBusConnection*, const gchar*, gpointer self)
    {
        auto& service = *static_cast<NotificationService*> (self);
        service.holdsName = true;
        service.owned.signal();
    }

    static void nameLost (GDBusConnection*, const gchar*, gpointer self)
    {
        auto& service = *static_cast<NotificationService*> (self);
        service.holdsName = false;
        service.owned.signal();
    }

    void run()
    {
        g_main_context_push_thread_default (context);

        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync (G_BUS_TYPE_SESSION, nullptr, &error);
        GDBusConnection* connection = nullptr;
        if (address != nullptr)
            connection = g_dbus_connection_new_for_address_sync (
                address, static_cast<GDBusConnectionFlags> (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION), nullptr, nullptr, &error);
        g_free (address);
        g_clear_error (&error);

        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml (introspection, nullptr);
        static const GDBusInterfaceVTable calls { methodCalled, nullptr, nullptr, {} };
        guint registration = 0, owner = 0;
        if (connection != nullptr && node != nullptr)
        {
            registration = g_dbus_connection_register_object (connection, "/org/freedesktop/Notifications", node->interfaces[0], &calls, this, nullptr, nullptr);
            owner = g_bus_own_name_on_connection (connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nameAcquired, nameLost, this, nullptr);
        }
        else
        {
            owned.signal();
        }

        while (! stopping)
            g_main_context_iteration (context, TRUE);

        for (auto* call : unanswered)
            g_dbus_method_invocation_return_dbus_error (call, "org.freedesktop.DBus.Error.NoReply", "never answered");

        if (owner != 0)
            g_bus_unown_name (owner);
        if (registration != 0)
            g_dbus_connection_unregister_object (connection, registration);
        if (connection != nullptr)
        {
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_object_unref (connection);
        }
        if (node != nullptr)
            g_dbus_node_info_unref (node);

        // Whatever the unowning left for this context to run.
        while (g_main_context_iteration (context, FALSE))
        {
        }
        g_main_context_pop_thread_default (context);
    }

    const juce::String recordedApp;
    const bool answers;
    std::vector<GDBusMethodInvocation*> unanswered; // the service's thread only
    GMainContext* context = g_main_context_new();
    std::atomic<bool> stopping { false }, holdsName { false };
    juce::WaitableEvent owned { true };
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<Received> notifications;
    std::thread thread;
};
