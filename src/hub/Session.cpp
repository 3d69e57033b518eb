#include "hub/Session.h"

#include "core/Json.h"
#include "core/Translations.h"
#include "hub/AccountRules.h"
#include "hub/ServiceMessages.h"

namespace
{
const juce::String refreshEntry ("refresh");
const juce::String emailEntry ("email");

juce::String normalisedEmail (const juce::String& typed)
{
    return typed.trim().toLowerCase();
}
} // namespace

Session::Session (Api& apiToUse, WorkLane& requestLane, WorkLane& storeLaneToUse, HubReport& reportTo, std::function<void()> onSignedIn, std::function<void()> onUnreachable)
    : api (apiToUse),
      requests (requestLane),
      storeLane (storeLaneToUse),
      report (reportTo),
      sessionStarted (std::move (onSignedIn)),
      serviceUnreachable (std::move (onUnreachable))
{
    // Any request may find the session refused (a password changed elsewhere): it ends here.
    api.setSessionEndListener ([this] { expire(); });
}

Session::~Session()
{
    api.setRenewalListener (nullptr);
    api.setSessionEndListener (nullptr);

    for (auto& work : storeWork)
        work (store);
}

void Session::runRequest (std::function<void()> request)
{
    ++requestsOut;
    requests.run ([this, request = std::move (request)] {
        request();
        --requestsOut;
    });
}

void Session::restore()
{
    listenForRenewals();

    // The store is read on its own lane, like every other store call (the desktop's secret
    // service is a D-Bus round trip away, or none when it is slow or absent); the resume is a
    // request and goes to the request lane.
    ++requestsOut;
    storedSessionRead.reset();
    storeLane.run ([this] {
        CredentialStore current;
        {
            const juce::ScopedLock sl (storeLock);
            current = store;
        }

        const auto storedToken = current.load (refreshEntry);

        if (storedToken.isEmpty())
        {
            --requestsOut;
            storedSessionRead.signal();
            return;
        }

        open (storedToken, current.load (emailEntry));
        storedSessionRead.signal();
    });
}

bool Session::awaitStoredSession (int timeoutMs) const
{
    return storedSessionRead.wait (timeoutMs);
}

void Session::open (const juce::String& storedToken, const juce::String& storedEmail)
{
    {
        // Signed in by hand while the store answered: that session stays.
        const juce::ScopedLock sl (storeLock);
        if (api.refreshToken().isNotEmpty())
        {
            --requestsOut;
            return;
        }

        const juce::ScopedLock el (lock);
        accountEmail = storedEmail;
        previousEmail = storedEmail;
        resuming = true;
        signedIn = true;
    }

    // Nothing of the cache needs the service: it shows at once, as offline until it answers.
    if (serviceUnreachable != nullptr)
        serviceUnreachable();
    report.markChanged();

    attemptQueued = true;
    requests.run ([this, storedToken] {
        attemptResume (storedToken);
        attemptQueued = false;
        --requestsOut;
    });
}

void Session::attemptResume (const juce::String& storedToken)
{
    if (! resuming)
        return;

    // The first attempt hands the stored token over; later ones renew whatever the client
    // holds, which a request made meanwhile may have renewed already.
    const bool worked = api.signedIn() || (storedToken.isNotEmpty() ? api.resume (storedToken) : api.refresh());

    if (worked)
    {
        finishResume();
        return;
    }

    // Refused (expire() has ended the session) or signed out meanwhile: nothing to try again.
    if (! resuming || api.refreshToken().isEmpty())
        return;

    // Drawn with jitter, so that hubs that failed together try again apart, and never before
    // the service's Retry-After.
    juce::int64 pause = 0;
    {
        const std::lock_guard<std::mutex> held (retryLock);
        pause = resumeRetries.pauseAfterFailure (Jitter::process(), api.renewalWaitAskedMs());
    }
    nextAttemptMs = report.now() + juce::jmax (juce::int64 (1), pause);
}

void Session::retryResumeWhenDue()
{
    const auto due = nextAttemptMs.load();
    if (resuming && due > 0 && report.now() >= due)
        queueResumeAttempt();
}

void Session::retryResumeNow()
{
    if (resuming)
        queueResumeAttempt();
}

void Session::queueResumeAttempt()
{
    if (attemptQueued.exchange (true))
        return;

    nextAttemptMs = 0;
    requests.run ([this] {
        attemptResume ({});
        attemptQueued = false;
    });
}

void Session::finishResume()
{
    if (! resuming.exchange (false))
        return;

    {
        const std::lock_guard<std::mutex> held (retryLock);
        resumeRetries.reset();
    }
    nextAttemptMs = 0;
    begin (email());
}

void Session::expire()
{
    resuming = false;
    nextAttemptMs = 0;
    {
        const juce::ScopedLock sl (storeLock);

        // A new session began meanwhile: it is not the one refused.
        if (api.refreshToken().isNotEmpty())
            return;

        queueStoreWork ([] (const CredentialStore& s) { s.remove (refreshEntry); });
    }

    // The e-mail stays for the form; installs under way finish.
    {
        const juce::ScopedLock sl (lock);
        if (accountEmail.isNotEmpty())
            previousEmail = accountEmail;
        accountEmail.clear();
    }
    signedIn = false;
    report.setNotice (vlm::messageForServiceError ("unauthorized"));
}

void Session::signIn (const juce::String& typedEmail, const juce::String& password)
{
    report.setNotice ({});
    listenForRenewals();

    runRequest ([this, typedEmail, password] {
        const auto address = normalisedEmail (typedEmail);
        const auto reply = api.signIn (address, password);

        if (! reply.ok())
        {
            report.setNotice (vlm::messageForServiceError (reply.error));
            return;
        }

        storeCurrentSession ({}, address);
        begin (address);
    });
}

void Session::begin (const juce::String& address)
{
    {
        const juce::ScopedLock sl (lock);
        accountEmail = address;
        previousEmail = address;
    }
    signedIn = true;
    report.markChanged();

    if (sessionStarted != nullptr)
        sessionStarted();
}

void Session::createAccount (const juce::String& typedEmail, const juce::String& password, bool newsletter)
{
    report.setNotice ({});

    runRequest ([this, typedEmail, password, newsletter] {
        const auto reply = api.post ("/v1/auth/register",
                                     vlm::jsonObject ({ { "email", normalisedEmail (typedEmail) },
                                                        { "password", password },
                                                        { "lang", vlm::languageCode() },
                                                        { "newsletter", newsletter } }));
        accountCreated = reply.ok();
        if (reply.ok())
            report.inform ("Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi."_u);
        else if (reply.error == "invalid_request") // names no field: what was typed tells which
            report.setNotice (AccountRules::refusedNewAccountMessage (normalisedEmail (typedEmail), password));
        else
            report.setNotice (vlm::messageForServiceError (reply.error));
    });
}

void Session::forgotPassword (const juce::String& typedEmail)
{
    // Without an address there is nothing to send a link to.
    if (normalisedEmail (typedEmail).isEmpty())
    {
        report.setNotice ("Entre ton adresse e-mail."_u);
        report.markChanged();
        return;
    }

    runRequest ([this, typedEmail] {
        const auto reply = api.post ("/v1/auth/forgot-password",
                                     vlm::jsonObject ({ { "email", normalisedEmail (typedEmail) },
                                                        { "lang", vlm::languageCode() } }));
        if (reply.ok())
            report.inform ("Si cette adresse existe, un lien de réinitialisation vient d'être envoyé."_u);
        else if (reply.error == "invalid_request") // the address is all it sent
            report.setNotice (AccountRules::refusedResetMessage());
        else
            report.setNotice (vlm::messageForServiceError (reply.error));
    });
}

void Session::signOut()
{
    resuming = false;
    nextAttemptMs = 0;
    {
        // The removal takes its place in the queue before any later sign-in can store anything.
        const juce::ScopedLock sl (storeLock);
        api.signOut();
        queueStoreWork ([] (const CredentialStore& s) {
            s.remove (refreshEntry);
            s.remove (emailEntry);
        });
    }

    signedIn = false;
    {
        const juce::ScopedLock sl (lock);
        if (accountEmail.isNotEmpty())
            previousEmail = accountEmail;
        accountEmail.clear();
    }
    report.setNotice ({});
}

juce::String Session::email() const
{
    const juce::ScopedLock sl (lock);
    return accountEmail;
}

juce::String Session::lastEmail() const
{
    const juce::ScopedLock sl (lock);
    return accountEmail.isNotEmpty() ? accountEmail : previousEmail;
}

void Session::setCredentialStore (CredentialStore storeToUse)
{
    const juce::ScopedLock sl (storeLock);
    store = std::move (storeToUse);
}

void Session::listenForRenewals()
{
    // The service takes each refresh token once: the stored one must follow every renewal,
    // or the next start would resume with a dead token.
    api.setRenewalListener ([this] (const juce::String& fresh) {
        storeCurrentSession (fresh, {});

        // A request made while a stored session waited for the service has resumed it.
        if (resuming && api.signedIn())
            finishResume();
    });
}

void Session::storeCurrentSession (const juce::String& expectedToken, const juce::String& address)
{
    // Reading the token under the store's lock keeps the store in step with the session: a
    // sign-out queues its removal under the same lock, after the token is gone.
    const juce::ScopedLock sl (storeLock);
    const auto token = api.refreshToken();

    // Signed out meanwhile, or renewed again (that renewal stores its own token).
    if (token.isEmpty() || (expectedToken.isNotEmpty() && token != expectedToken))
        return;

    queueStoreWork ([token, address] (const CredentialStore& s) {
        s.save (refreshEntry, token);
        if (address.isNotEmpty())
            s.save (emailEntry, address);
    });
}

void Session::queueStoreWork (std::function<void (const CredentialStore&)> work)
{
    const juce::ScopedLock sl (storeLock);
    storeWork.push_back (std::move (work));

    if (std::exchange (draining, true))
        return;

    storeLane.run ([this] { drainStoreWork(); });
}

void Session::drainStoreWork()
{
    for (;;)
    {
        std::function<void (const CredentialStore&)> next;
        CredentialStore current;
        {
            const juce::ScopedLock sl (storeLock);

            if (storeWork.empty())
            {
                draining = false;
                return;
            }

            next = std::move (storeWork.front());
            storeWork.pop_front();
            current = store;
        }

        next (current);
    }
}
