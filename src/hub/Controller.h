#pragma once

#include "core/Translations.h"
#include "hub/Catalogue.h"
#include "hub/DamageWatch.h"
#include "hub/HubEnvironment.h"
#include "hub/HubReport.h"
#include "hub/InstallState.h"
#include "hub/Installs.h"
#include "hub/Job.h"
#include "hub/Product.h"
#include "hub/Session.h"
#include "hub/UpdateAll.h"
#include "hub/Verification.h"
#include "hub/WorkLane.h"
#include "installer/Installer.h"
#include "service/Api.h"

#include <juce_events/juce_events.h>

#include <atomic>

//==============================================================================
/**
    The one object the interface holds: it owns the service client, the install engine,
    the three work lanes and the three parts of the hub (the session, the catalogue with the
    news, the installs), and hands each call to its part.

    Every public operation is called on the message thread and returns at once. Slow work
    runs on lanes of its own: session and catalogue requests on one, credential-store writes
    one at a time on another, installs three at a time on a third, so that none waits behind
    another kind. Tasks write their results into the parts and never post messages: a 4 Hz
    change broadcast makes the interface re-read the state, at once when a task marked a
    change the user waits for. What the interface reads during a broadcast is in memory.
*/
class Controller : public juce::ChangeBroadcaster,
                   private juce::Timer,
                   private juce::AsyncUpdater
{
public:
    /** Builds the controller in this system's world (see HubEnvironment::system()). */
    Controller();

    /** Builds the controller in this system's world around a given installer (other folders,
        other system services). */
    explicit Controller (Installer installerToUse);

    /** Builds the controller in the given world: its service, credential store, installer
        and clock. */
    explicit Controller (HubEnvironment outside);

    /** Raises every cancel flag, withdraws an open administrator prompt and closes the lanes:
        with downloads running it returns within a second. A task that outlasts every deadline
        is waited for all the same, since the parts it works on go only after it. */
    ~Controller() override;

    /** Replaces how long a closing controller waits for a lane's running tasks before it
        stops counting on them to end soon (tests shorten it). */
    void setLongestCloseWait (int ms) noexcept { longestCloseWaitMs = ms; }

    //==============================================================================
    /** Queues a background task on the session and catalogue lane, counting it in activeTasks. */
    void run (std::function<void()> task);

    /** Replaces the notice line shown under the form or in the header with one that stays
        until replaced: it asks the person for something. Any thread. */
    void setNotice (const juce::String& text) { report.setNotice (text); }

    /** Replaces the notice line with one that only informs: it leaves after ten seconds or
        at the person's next action. Any thread. */
    void inform (const juce::String& text) { report.inform (text); }

    /** The person clicked or pressed a key: a notice or a card's outcome line that only
        informs has been seen. */
    void personActed();

    /** The time on the hub's clock, in milliseconds that only go forward: what the interface
        times its own short waits with. */
    juce::int64 now() const { return report.now(); }

    /** Replaces how long an informing notice stays (tests shorten it). */
    void setPassingNoticeLifetime (juce::int64 ms) { report.setPassingLifetime (ms); }

    /** A copy of the notice line. Any thread. */
    juce::String notice() const { return report.notice(); }

    /** Changes a product's job under the lock, creating it first when needed. */
    void setJob (const juce::String& productId, const std::function<void (Job&)>& change) { installs.setJob (productId, change); }

    /** A copy of the product's job, or a default one; creates nothing. */
    Job job (const juce::String& productId) const { return installs.job (productId); }

    /** True once the destructor has begun: running tasks should end soon, queued ones never start. */
    bool isClosing() const noexcept { return closing; }

    /** The platform key compared with the catalogue and named in download requests. */
    static juce::String platform();

    //==============================================================================
    // Session

    /** Resumes the session stored in the credential store, in the background. */
    void restoreSession() { session.restore(); }

    /** Waits up to the given time for the credential store's answer to restoreSession().
        True once it answered: signedIn then tells whether a session was stored. */
    bool awaitStoredSession (int timeoutMs) const { return session.awaitStoredSession (timeoutMs); }

    /** Signs in; the outcome shows as signedIn or as a notice. */
    void signIn (const juce::String& email, const juce::String& password) { session.signIn (email, password); }

    /** Registers an account; accountCreated and the notice tell the outcome. */
    void createAccount (const juce::String& email, const juce::String& password, bool newsletter) { session.createAccount (email, password, newsletter); }

    /** Asks the service to mail a reset link; the notice tells the outcome. */
    void forgotPassword (const juce::String& email) { session.forgotPassword (email); }

    /** Forgets the session at once; its stored entries are removed on the store lane, and
        downloads under way stop with their bytes kept, to carry on at the next sign-in
        (placements already begun finish). */
    void signOut();

    /** The signed-in account's e-mail address, empty when signed out. Any thread. */
    juce::String accountEmail() const { return session.email(); }

    /** The e-mail address of the current or last session, kept for the sign-in form after a
        sign-out or an expired session. Any thread. */
    juce::String lastAccountEmail() const { return session.lastEmail(); }

    /** True while a stored session is shown but the service has not taken it yet. */
    bool isResumingSession() const noexcept { return session.isResuming(); }

    /** When that resume will be tried again by itself, on the hub's clock; 0 when no try is
        planned. In memory. */
    juce::int64 nextPlannedResume() const noexcept { return session.nextPlannedResume(); }

    /** The window became active: a session or a catalogue waiting for the service tries at
        once, and a catalogue older than a while is fetched again. */
    void windowActivated();

    /** The window became active or stopped being so: a long install that ends while it is
        not active is told through a desktop notification. */
    void windowActiveChanged (bool active) noexcept { installs.setWindowActive (active); }

    /** How often an open window fetches the catalogue again: once a period, at a random
        phase from each start, each period a tenth longer or shorter at random. */
    struct RefreshIntervals
    {
        juce::int64 periodMs = juce::int64 (30) * 60 * 1000;
        juce::int64 afterActivationMs = juce::int64 (10) * 60 * 1000; // since the last fetch, at an activation
    };

    /** Replaces the refresh intervals (tests shorten them). */
    void setRefreshIntervals (RefreshIntervals intervals);

    /** When the catalogue will be fetched by itself next, on the hub's clock; 0 when no
        fetch is planned. In memory. */
    juce::int64 nextPlannedFetch() const noexcept { return catalogue.nextPlannedFetch(); }

    /** True while the account form's own request (sign-in, registration, reset, resume) is
        out; other work, such as installs, never makes the form look busy. */
    bool isSessionBusy() const noexcept { return session.isBusy(); }

    /** The user message for a service error code, in the interface language. */
    static juce::String messageFor (const juce::String& code);

    /** The calls that keep the session between runs. */
    using CredentialStore = Session::CredentialStore;

    /** Replaces the credential store; before the first session call. */
    void setCredentialStore (CredentialStore store) { session.setCredentialStore (std::move (store)); }

    //==============================================================================
    // Catalogue and news

    /** The product array of a catalogue answer; void when the answer holds none. */
    static juce::var parseProducts (const juce::var& reply) { return Catalogue::parseProducts (reply); }

    /** Makes these products the catalogue (the ones with an id, in order). Any thread. */
    void adopt (const juce::var& productArray) { catalogue.adopt (productArray); }

    /** Reads the catalogue cached on disk again, in the background, as at start. */
    void loadCache() { catalogue.loadCache(); }

    /** Fetches the catalogue and news in the background; on failure keeps what is shown and
        raises offline. */
    void reloadCatalog() { catalogue.reload(); }

    /** True when the newest news item is newer than the one last seen. In memory. */
    bool hasUnseenNews() const { return catalogue.hasUnseenNews(); }

    /** Records the newest news item as seen, at once in memory and soon on disk. */
    void markNewsSeen() { catalogue.markNewsSeen(); }

    /** Counts the changes of the catalogue and the news. */
    int catalogueChangeCount() const noexcept { return catalogue.changeCount(); }

    /** True when version a is newer than version b, compared part by part as numbers. */
    static bool isNewer (const juce::String& a, const juce::String& b);

    /** A copy of the catalogue. Any thread. */
    juce::Array<Product> getProducts() const { return catalogue.products(); }

    /** A copy of the catalogue once the whole cache has been read: waits for it. */
    juce::Array<Product> getProductsOnceCacheRead() const { return catalogue.productsOnceCacheRead(); }

    /** A copy of the news, newest first. Any thread. */
    juce::Array<NewsItem> getNews() const { return catalogue.news(); }

    //==============================================================================
    // Installs

    /** Installs or updates a product in the background, its job showing the progress; does
        nothing while the product's job runs. */
    void install (const Product& product) { installs.install (product); }

    /** Asks a running install or check of the product to stop; it ends with "Annulé.", and
        a partial download goes. */
    void cancel (const Product& product)
    {
        installs.cancel (product.id);
        verification.cancel (product.id);
    }

    /** Checks every file of the installed product against what its install placed, in the
        background, as its job; nothing is changed. */
    void verify (const Product& product) { verification.verify (product); }

    /** Installs the product's offered version again, whole, after a check found it damaged. */
    void repair (const Product& product) { verification.repair (product); }

    /** Pauses the product's running download, keeping its bytes, until resume() (across
        restarts too). */
    void pause (const Product& product) { installs.pause (product.id); }

    /** Carries on a paused download at once. */
    void resume (const Product& product) { installs.resume (product.id); }

    /** Uninstalls a product in the background; the outcome ends in the job's message. */
    void uninstall (const Product& product) { installs.uninstall (product); }

    /** What a card may offer for the product. In memory. */
    InstallState installState (const Product& product) const { return installs.installState (product); }

    /** How far the last "update all" has come: products finished out of those it queued. */
    struct UpdateAllProgress
    {
        int done = 0;
        int total = 0;

        bool isRunning() const noexcept { return done < total; }
    };

    /** Queues an update of every product that has one; the installs lane runs three at a time,
        and one notice at the end names the outcome. Does nothing while one runs. */
    void updateAll();

    /** The progress of the last update all. In memory. */
    UpdateAllProgress updateAllProgress() const;

    /** The products with an update available, in catalogue order. In memory. */
    juce::Array<Product> productsWithUpdates() const;

    /** The recorded version of the product, empty when it is not installed. In memory. */
    juce::String installedVersion (const Product& product) const { return installs.installedVersion (product.id); }

    /** The install folders of a row under the grid that exist, as last seen. In memory. */
    juce::StringArray presentInstallFolders (Installs::FolderRow row, const juce::StringArray& productIds = {}) const
    {
        return installs.presentInstallFolders (row, productIds);
    }

    /** Counts the changes of what the registry records and of the folders that exist. */
    int installedChangeCount() const noexcept { return installs.changeCount(); }

    /** Reads the registry and the folders into memory now, on the calling thread (disk):
        tests that wrote the registry themselves. */
    void reloadInstalled() { installs.reloadInstalled(); }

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
    HubReport report;
    std::atomic<bool> closing { false };

public:
    /** Background tasks queued or running, on every lane. */
    std::atomic<int> activeTasks { 0 };

private:
    // Declared before the parts that queue work on them; the destructor closes them before
    // any part goes, so no task outlives what it works on.
    WorkLane requestLane { 3, activeTasks };
    WorkLane storeLane { 1, activeTasks };
    WorkLane installLane { 3, activeTasks };

    Session session;
    Catalogue catalogue;
    Installs installs;
    DamageWatch damageWatch; // after the installs it tells
    Verification verification { installer, installs, installLane, report };

public:
    /** A session is active. */
    std::atomic<bool>& signedIn = session.signedIn;
    /** The last registration succeeded and the interface has not reacted to it yet. */
    std::atomic<bool>& accountCreated = session.accountCreated;
    /** The last catalogue request failed. */
    std::atomic<bool>& offline = catalogue.offline;

private:
    std::atomic<bool> diskCheckQueued { false };
    std::atomic<bool> sessionBegan { false }; // since the timer last looked
    bool wasOffline = false; // message thread: as the timer last saw it
    int longestCloseWaitMs = WorkLane::longestCloseMs;
    RefreshIntervals refreshIntervals; // message thread
    UpdateAll updateAllRun; // message thread
    int ticksSinceBroadcast = 0, ticksSinceDiskCheck = 0; // message thread

    void timerCallback() override;
    void handleAsyncUpdate() override;
    void queueDiskCheck();
    void sessionStarted(); // on a lane thread
    void followUpdateAll();
    void forgetOutcomesOfGoneCauses();
    void lookForDamage();
    void showDamage (const juce::String& productId, int damagedFiles); // on a lane thread
    bool lookedForDamageAtStart = false; // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controller)
};
