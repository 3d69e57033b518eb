#pragma once

#include "app/Translations.h"
#include "hub/Job.h"
#include "hub/Product.h"
#include "installer/Installer.h"
#include "service/Api.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>

/** What a product's card may offer, from the registry and the catalogue. */
enum class InstallState
{
    unavailable = 0,
    notInstalled = 1,
    installed = 2,
    updateAvailable = 3
};

//==============================================================================
/**
    The one object that holds the application's state: session flags, catalogue, news,
    one job record per product and the notice line.

    Every public operation is called on the message thread and returns at once; network
    and disk work runs as tasks on a pool of three threads. Tasks write their results here
    and never post messages: a 4 Hz change broadcast makes the interface re-read the state.
*/
class Controller : public juce::ChangeBroadcaster,
                   private juce::Timer
{
public:
    /** Builds the controller with this system's install folders. */
    Controller();

    /** Builds the controller around a given installer (other folders, other system services). */
    explicit Controller (Installer installerToUse);

    ~Controller() override;

    //==============================================================================
    /** Queues a background task on the pool, counting it in activeTasks. */
    void run (std::function<void()> task);

    void setNotice (const juce::String& text);
    juce::String notice() const;

    /** Changes a product's job under the lock, creating it first when needed. */
    void setJob (const juce::String& productId, const std::function<void (Job&)>& change);

    /** A copy of the product's job, or a default one; creates nothing. */
    Job job (const juce::String& productId) const;

    /** The platform key compared with the catalogue and named in download requests. */
    static juce::String platform();

    //==============================================================================
    // Session
    void restoreSession();
    void signIn (const juce::String& email, const juce::String& password);
    void createAccount (const juce::String& email, const juce::String& password, bool newsletter);
    void forgotPassword (const juce::String& email);
    void signOut();
    juce::String accountEmail() const;

    /** The user message for a service error code, in the interface language. */
    static juce::String messageFor (const juce::String& code);

    //==============================================================================
    // Catalogue and news
    static juce::var parseProducts (const juce::var& reply);
    void adopt (const juce::var& productArray);
    void loadCache();
    void reloadCatalog();
    bool hasUnseenNews() const;
    void markNewsSeen();
    static bool isNewer (const juce::String& a, const juce::String& b);

    juce::Array<Product> getProducts() const;
    juce::Array<NewsItem> getNews() const;

    //==============================================================================
    // Installs
    void install (const Product& product);
    void cancel (const Product& product);
    void uninstall (const Product& product);
    InstallState installState (const Product& product) const;
    juce::String installedVersion (const Product& product) const;
    void revealInstalled (const Product& product) const;

    const Installer& getInstaller() const noexcept { return installer; }
    const juce::String& serviceAddress() const noexcept { return api.baseAddress(); }

private:
    //==============================================================================
    Api api;
    Installer installer;
    juce::File cacheFile;
    juce::Array<Product> products;
    juce::Array<NewsItem> news;
    mutable juce::CriticalSection lock;
    std::map<juce::String, Job> jobs;
    std::map<juce::String, std::unique_ptr<std::atomic<bool>>> cancelFlags;
    juce::String email;
    juce::String noticeText;

public:
    /** The last registration succeeded and the interface has not reacted to it yet. */
    std::atomic<bool> accountCreated { false };
    /** A session is active. */
    std::atomic<bool> signedIn { false };
    /** The last catalogue request failed. */
    std::atomic<bool> offline { false };
    /** Background tasks queued or running. */
    std::atomic<int> activeTasks { 0 };

private:
    std::atomic<bool> closing { false };
    juce::ThreadPool pool;

    void timerCallback() override;
    void catalogTask();
    void installTask (const Product& product);
    void endJob (const juce::String& productId, const juce::String& message);
    juce::File newsSeenFile() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controller)
};
