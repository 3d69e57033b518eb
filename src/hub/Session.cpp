#include "hub/Session.h"

#include "core/Json.h"
#include "core/Translations.h"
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

Session::Session (Api& apiToUse, WorkLane& requestLane, WorkLane& storeLaneToUse, HubReport& reportTo, std::function<void()> onSignedIn)
    : api (apiToUse),
      requests (requestLane),
      storeLane (storeLaneToUse),
      report (reportTo),
      sessionStarted (std::move (onSignedIn))
{
}

Session::~Session()
{
    api.setRenewalListener (nullptr);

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
            return;
        }

        requests.run ([this, storedToken, storedEmail = current.load (emailEntry)] {
            resume (storedToken, storedEmail);
            --requestsOut;
        });
    });
}

void Session::resume (const juce::String& storedToken, const juce::String& storedEmail)
{
    // Signed in by hand while the store answered: that session stays.
    if (api.refreshToken().isNotEmpty())
        return;

    // The rotated token reaches the store through the renewal listener.
    if (! api.resume (storedToken))
    {
        const juce::ScopedLock sl (storeLock);

        // Signed in by hand meanwhile, or the service was unreachable and the token kept:
        // either way the stored token stays for the next start.
        if (api.signedIn() || api.refreshToken().isNotEmpty())
            return;

        queueStoreWork ([] (const CredentialStore& s) { s.remove (refreshEntry); });
        return;
    }

    begin (storedEmail);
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
        report.setNotice (reply.ok() ? "Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi."_u
                                     : vlm::messageForServiceError (reply.error));
    });
}

void Session::forgotPassword (const juce::String& typedEmail)
{
    runRequest ([this, typedEmail] {
        const auto reply = api.post ("/v1/auth/forgot-password",
                                     vlm::jsonObject ({ { "email", normalisedEmail (typedEmail) },
                                                        { "lang", vlm::languageCode() } }));
        report.setNotice (reply.ok() ? "Si cette adresse existe, un lien de réinitialisation vient d'être envoyé."_u
                                     : vlm::messageForServiceError (reply.error));
    });
}

void Session::signOut()
{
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
        accountEmail.clear();
    }
    report.setNotice ({});
}

juce::String Session::email() const
{
    const juce::ScopedLock sl (lock);
    return accountEmail;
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
    api.setRenewalListener ([this] (const juce::String& fresh) { storeCurrentSession (fresh, {}); });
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
