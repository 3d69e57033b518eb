#pragma once

#include "hub/Backoff.h"
#include "hub/HubReport.h"
#include "hub/WorkLane.h"
#include "service/Api.h"
#include "service/Keychain.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

//==============================================================================
/**
    The account session: sign-in, account creation, password reset, the resume of a stored
    session at start, sign-out, and the credential store that keeps the session between runs.

    Requests run on the lane it is given for session and catalogue work; every call of the
    credential store runs on a lane of its own, one at a time, writes in the order of the
    events that asked for them, so a slow store delays no request and a slow request no
    store write. Outcomes go to the notice line; a session that starts calls onSignedIn (on
    a lane thread).

    A stored session opens at once, before the service has answered: the person sees the
    cached catalogue while the resume is tried again after growing pauses drawn with jitter
    (and never before the service's Retry-After), or at once when asked. A session the service refuses (400, 401, 403), at the start or later, ends with a
    notice that asks the person to sign in again; a renewal that meets a failing service
    (408, 429, a 5xx) is no refusal and keeps it, offline, until a later try renews.
*/
class Session
{
public:
    /** The calls that keep the session between runs: the system's credential store, unless
        a test wraps it. Called on the store lane only. */
    struct CredentialStore
    {
        std::function<bool (const juce::String&, const juce::String&)> save = Keychain::save;
        std::function<juce::String (const juce::String&)> load = Keychain::load;
        std::function<void (const juce::String&)> remove = Keychain::remove;
    };

    /** onSignedIn: a session has started (fetch the catalogue). onUnreachable: a stored
        session opened without the service (show what is cached as offline). */
    Session (Api& apiToUse, WorkLane& requestLane, WorkLane& storeLane, HubReport& reportTo, std::function<void()> onSignedIn, std::function<void()> onUnreachable);

    /** Performs the store work that never got a thread, so that signing out just before
        quitting still forgets the stored session. The lanes are closed by then. */
    ~Session();

    //==============================================================================
    /** Opens the session kept in the credential store, if any, and resumes it with the
        service in the background. */
    void restore();

    /** Waits up to the given time for restore()'s read of the credential store. True once it
        has been read: signedIn then says whether a stored session was found. */
    bool awaitStoredSession (int timeoutMs) const;

    /** Tries the resume of a stored session again when its pause has run out. Message
        thread; cheap: the timer calls it. */
    void retryResumeWhenDue();

    /** Tries the resume of a stored session again now, if one waits for the service. */
    void retryResumeNow();

    /** When the resume of a stored session will be tried again by itself, on the hub's
        clock; 0 when no try is planned. */
    juce::int64 nextPlannedResume() const noexcept { return nextAttemptMs; }

    /** True while a stored session is open but the service has not yet taken it. */
    bool isResuming() const noexcept { return resuming; }

    /** Signs in; the outcome shows as signedIn or as a notice. */
    void signIn (const juce::String& email, const juce::String& password);

    /** Registers an account; accountCreated and the notice tell the outcome. */
    void createAccount (const juce::String& email, const juce::String& password, bool newsletter);

    /** Asks the service to mail a reset link; the notice tells the outcome. */
    void forgotPassword (const juce::String& email);

    /** Forgets the session at once; its stored entries are removed on the store lane, before
        any later sign-in stores its own. */
    void signOut();

    /** The signed-in account's e-mail address, empty when signed out. Any thread. */
    juce::String email() const;

    /** The e-mail address of the last session, kept after it ended for the sign-in form. */
    juce::String lastEmail() const;

    /** True while a request of the account form (sign-in, registration, reset, resume) is out. */
    bool isBusy() const noexcept { return requestsOut > 0; }

    /** Replaces the credential store; before the first session call. */
    void setCredentialStore (CredentialStore store);

    /** A session is active. */
    std::atomic<bool> signedIn { false };

    /** The last registration succeeded and the interface has not reacted to it yet. */
    std::atomic<bool> accountCreated { false };

private:
    Api& api;
    WorkLane& requests;
    WorkLane& storeLane;
    HubReport& report;
    const std::function<void()> sessionStarted, serviceUnreachable;

    mutable juce::CriticalSection lock; // guards accountEmail and previousEmail
    juce::String accountEmail, previousEmail;
    std::atomic<int> requestsOut { 0 };

    // The resume of a stored session that the service has not answered yet.
    std::atomic<bool> resuming { false };
    std::atomic<bool> attemptQueued { false };
    std::mutex retryLock; // guards resumeRetries
    Backoff resumeRetries { Backoff::forService() };
    std::atomic<juce::int64> nextAttemptMs { 0 }; // 0: none planned

    // Signalled once restore() has read the store, whatever it found; manual reset, so that
    // every waiter sees it.
    juce::WaitableEvent storedSessionRead { true };

    // Store work waiting for its turn; one lane task at a time works through it.
    juce::CriticalSection storeLock;
    CredentialStore store;
    std::deque<std::function<void (const CredentialStore&)>> storeWork;
    bool draining = false;

    void runRequest (std::function<void()> request);
    void open (const juce::String& storedToken, const juce::String& storedEmail);
    void attemptResume (const juce::String& storedToken);
    void queueResumeAttempt();
    void finishResume();
    void expire();
    void begin (const juce::String& address);
    void listenForRenewals();
    void storeCurrentSession (const juce::String& expectedToken, const juce::String& address);
    void queueStoreWork (std::function<void (const CredentialStore&)> work);
    void drainStoreWork();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Session)
};
