#pragma once

#include "core/Translations.h"
#include "hub/Job.h"
#include "hub/Product.h"
#include "hub/RegistrySnapshot.h"
#include "installer/Installer.h"
#include "service/Api.h"
#include "service/Keychain.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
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
    and never post messages: a 4 Hz change broadcast makes the interface re-read the state,
    sooner when a task marked a change the user waits for (a session, a catalogue, a
    finished job). What the interface reads during a broadcast is in memory: the registry
    and the news-seen mark are read on the pool, at start, after each install or uninstall,
    and when another program changed them (checked once a second).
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

    /** Replaces the notice line shown under the form or the grid. Any thread. */
    void setNotice (const juce::String& text);

    /** A copy of the notice line. Any thread. */
    juce::String notice() const;

    /** Changes a product's job under the lock, creating it first when needed. */
    void setJob (const juce::String& productId, const std::function<void (Job&)>& change);

    /** A copy of the product's job, or a default one; creates nothing. */
    Job job (const juce::String& productId) const;

    /** True once the destructor has begun: running tasks should end soon, queued ones never start. */
    bool isClosing() const noexcept { return closing; }

    /** The platform key compared with the catalogue and named in download requests. */
    static juce::String platform();

    //==============================================================================
    // Session

    /** Resumes the session stored in the credential store, in the background: signed in and
        the catalogue reloaded when it worked, signed out (and the stored token removed when
        the service refused it) otherwise. The store is read on the pool as well. Message
        thread; returns at once. */
    void restoreSession();

    /** Signs in on a pool task; the outcome shows as signedIn or as a notice. Message thread. */
    void signIn (const juce::String& email, const juce::String& password);

    /** Registers an account on a pool task; accountCreated and the notice tell the outcome. */
    void createAccount (const juce::String& email, const juce::String& password, bool newsletter);

    /** Asks the service to mail a reset link on a pool task; the notice tells the outcome. */
    void forgotPassword (const juce::String& email);

    /** Forgets the session at once; its stored entries are removed on the pool, before any
        later sign-in stores its own. Message thread. */
    void signOut();

    /** The signed-in account's e-mail address, empty when signed out. Any thread. */
    juce::String accountEmail() const;

    /** The user message for a service error code, in the interface language. */
    static juce::String messageFor (const juce::String& code);

    /** The calls that keep the session between runs: the system's credential store, unless
        a test wraps it. Called on the pool only; saves and removals one at a time, in the
        order of the events that asked for them (every renewal stores the new refresh token). */
    struct CredentialStore
    {
        std::function<bool (const juce::String&, const juce::String&)> save = Keychain::save;
        std::function<juce::String (const juce::String&)> load = Keychain::load;
        std::function<void (const juce::String&)> remove = Keychain::remove;
    };

    /** Replaces the credential store; before the first session call. */
    void setCredentialStore (CredentialStore store);

private:
    /** Store work waiting for its turn; a single pool task at a time works through it. What
        never got a thread is done when the controller goes (after the pool has stopped), so
        that signing out just before quitting still forgets the stored session. */
    struct StoreQueue
    {
        juce::CriticalSection lock;
        CredentialStore store;
        std::deque<std::function<void (const CredentialStore&)>> work;
        bool draining = false;

        ~StoreQueue();
    };

    StoreQueue storeQueue;

    void listenForRenewals();
    void storeCurrentSession (const juce::String& expectedToken, const juce::String& address);
    void queueStoreWork (std::function<void (const CredentialStore&)> work);
    void drainStoreQueue();

public:
    //==============================================================================
    // Catalogue and news

    /** The product array of a catalogue answer (an array, or an object's "products"); void
        when the answer holds none. */
    static juce::var parseProducts (const juce::var& reply);

    /** Makes these products the catalogue (the ones with an id and a name, in order). Any thread. */
    void adopt (const juce::var& productArray);

    /** Adopts the catalogue cached on disk, if there is a readable one. */
    void loadCache();

    /** Fetches the catalogue and news on a pool task; on failure keeps what is shown and
        raises offline. */
    void reloadCatalog();

    /** True when the newest news item is newer than the one last seen. In memory: false
        until the mark stored on disk has been read. */
    bool hasUnseenNews() const;

    /** Records the newest news item as seen, at once in memory and soon on disk (pool). */
    void markNewsSeen();

    /** Counts the changes of the catalogue and the news, so that the interface can tell in
        a glance whether it has anything to rebuild. */
    int catalogueChangeCount() const noexcept { return catalogueChanges; }

    /** True when version a is newer than version b, compared part by part as numbers. */
    static bool isNewer (const juce::String& a, const juce::String& b);

    /** A copy of the catalogue. Any thread. */
    juce::Array<Product> getProducts() const;

    /** A copy of the news, newest first. Any thread. */
    juce::Array<NewsItem> getNews() const;

    //==============================================================================
    // Installs

    /** Installs or updates a product on a pool task, its job showing the progress; does
        nothing while the product's job runs. The outcome ends in the job's message. */
    void install (const Product& product);

    /** Asks a running install of the product to stop; it ends with "Annulé.". */
    void cancel (const Product& product);

    /** Uninstalls a product on a pool task; the outcome ends in the job's message. */
    void uninstall (const Product& product);

    /** What a card may offer for the product, from the registry and the catalogue. In memory. */
    InstallState installState (const Product& product) const;

    /** The recorded version of the product, empty when it is not installed. In memory. */
    juce::String installedVersion (const Product& product) const;

    /** The install folders that exist, as last seen on the pool. In memory. */
    juce::StringArray presentInstallFolders() const;

    /** Counts the changes of what the registry records and of the folders that exist. */
    int installedChangeCount() const noexcept { return installedChanges; }

    /** Reads the registry and the folders into memory now, on the calling thread. It reads
        the disk: pool tasks, and tests that wrote the registry themselves. */
    void reloadInstalled();

    /** Shows the folder of the product's first installed file (the file itself when it is a
        folder) through showFolder; nothing happens when nothing is installed. */
    void revealInstalled (const Product& product) const;

    /** How the interface shows a folder to the user; the controller opens nothing itself. */
    std::function<void (const juce::File& folder)> showFolder;

    /** The install engine, for tests and the interface's folder list. */
    const Installer& getInstaller() const noexcept { return installer; }

    /** The service's base address in use. */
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
    // What the pool last read from disk, and how to tell when to read it again.
    std::shared_ptr<const RegistrySnapshot> installed; // under lock; null until first read
    juce::CriticalSection reloadLock; // one registry read-and-replace at a time
    std::atomic<int> installedChanges { 0 }, catalogueChanges { 0 };
    std::atomic<bool> diskCheckQueued { false };
    std::atomic<bool> stateChanged { false };
    juce::int64 newsSeenAt = 0; // under lock
    bool newsSeenKnown = false; // under lock
    juce::int64 pendingNewsSeen = -1; // under lock; the mark still to be written, or -1
    vlm::FileStamp newsSeenStamp; // disk check only
    bool newsSeenRead = false; // disk check only
    int ticksSinceBroadcast = 0, ticksSinceDiskCheck = 0; // message thread

    std::atomic<bool> closing { false };
    juce::ThreadPool pool;

    void timerCallback() override;
    void runQuietly (std::function<void()> task);
    void queueDiskCheck();
    void checkDisk();
    void syncNewsSeen();
    void markChanged() noexcept { stateChanged = true; }
    void catalogTask();
    void installTask (const Product& product);
    void endJob (const juce::String& productId, const juce::String& message);
    juce::File newsSeenFile() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controller)
};
