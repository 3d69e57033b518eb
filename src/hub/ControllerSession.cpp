#include "hub/Controller.h"

#include "core/Json.h"
#include "core/Translations.h"
#include "service/Keychain.h"

namespace
{
const juce::String refreshEntry ("refresh");
const juce::String emailEntry ("email");

juce::String normalisedEmail (const juce::String& typed)
{
    return typed.trim().toLowerCase();
}

} // namespace

juce::String Controller::messageFor (const juce::String& code)
{
    // Built on first use, when the interface language is already fixed; a function-local
    // static is initialised once even when two threads arrive together.
    static const std::map<juce::String, juce::String> messages {
        { "network", "Pas de connexion au serveur. Réessaie dans un instant."_u },
        { "bad_credentials", "E-mail ou mot de passe incorrect."_u },
        { "email_not_verified", "Confirme d'abord ton e-mail (lien reçu à l'inscription)."_u },
        { "rate_limited", "Trop de tentatives. Patiente quelques minutes."_u },
        { "invalid_request", "Données invalides. Vérifie l'e-mail (et 10 caractères minimum pour le mot de passe)."_u },
        { "unauthorized", "Session expirée. Reconnecte-toi."_u },
    };

    if (const auto found = messages.find (code); found != messages.end())
        return found->second;

    return "Une erreur est survenue ("_u + code + ").";
}

void Controller::restoreSession()
{
    listenForRenewals();

    CredentialStore store;
    {
        const juce::ScopedLock sl (storeQueue.lock);
        store = storeQueue.store;
    }

    // The store is a D-Bus round trip away, or none when the service is slow or absent.
    run ([this, store] {
        const auto storedToken = store.load (refreshEntry);

        if (storedToken.isEmpty())
            return;

        const auto storedEmail = store.load (emailEntry);

        // Signed in by hand while the store answered: that session stays.
        if (api.refreshToken().isNotEmpty())
            return;

        // The rotated token reaches the store through the renewal listener.
        if (! api.resume (storedToken))
        {
            const juce::ScopedLock sl (storeQueue.lock);

            // Signed in by hand meanwhile, or the service was unreachable and the token kept:
            // either way the stored token stays for the next start.
            if (api.signedIn() || api.refreshToken().isNotEmpty())
                return;

            queueStoreWork ([] (const CredentialStore& s) { s.remove (refreshEntry); });
            return;
        }

        {
            const juce::ScopedLock sl (lock);
            email = storedEmail;
        }
        signedIn = true;
        markChanged();
        reloadCatalog();
    });
}

void Controller::signIn (const juce::String& typedEmail, const juce::String& password)
{
    setNotice ({});
    listenForRenewals();

    run ([this, typedEmail, password] {
        const auto address = normalisedEmail (typedEmail);
        const auto reply = api.signIn (address, password);

        if (! reply.ok())
        {
            setNotice (messageFor (reply.error));
            return;
        }

        {
            const juce::ScopedLock sl (lock);
            email = address;
        }
        storeCurrentSession ({}, address);
        signedIn = true;
        markChanged();
        reloadCatalog();
    });
}

void Controller::createAccount (const juce::String& typedEmail, const juce::String& password, bool newsletter)
{
    setNotice ({});

    run ([this, typedEmail, password, newsletter] {
        const auto reply = api.post ("/v1/auth/register",
                                     vlm::jsonObject ({ { "email", normalisedEmail (typedEmail) },
                                                        { "password", password },
                                                        { "lang", vlm::languageCode() },
                                                        { "newsletter", newsletter } }));
        accountCreated = reply.ok();
        setNotice (reply.ok() ? "Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi."_u
                              : messageFor (reply.error));
    });
}

void Controller::forgotPassword (const juce::String& typedEmail)
{
    run ([this, typedEmail] {
        const auto reply = api.post ("/v1/auth/forgot-password",
                                     vlm::jsonObject ({ { "email", normalisedEmail (typedEmail) },
                                                        { "lang", vlm::languageCode() } }));
        setNotice (reply.ok() ? "Si cette adresse existe, un lien de réinitialisation vient d'être envoyé."_u
                              : messageFor (reply.error));
    });
}

void Controller::signOut()
{
    {
        // The removal takes its place in the queue before any later sign-in can store anything.
        const juce::ScopedLock sl (storeQueue.lock);
        api.signOut();
        queueStoreWork ([] (const CredentialStore& s) {
            s.remove (refreshEntry);
            s.remove (emailEntry);
        });
    }

    signedIn = false;
    {
        const juce::ScopedLock sl (lock);
        email.clear();
    }
    setNotice ({});
}

juce::String Controller::accountEmail() const
{
    const juce::ScopedLock sl (lock);
    return email;
}

void Controller::setCredentialStore (CredentialStore store)
{
    const juce::ScopedLock sl (storeQueue.lock);
    storeQueue.store = std::move (store);
}

void Controller::listenForRenewals()
{
    // The service takes each refresh token once: the stored one must follow every renewal,
    // or the next start would resume with a dead token.
    api.setRenewalListener ([this] (const juce::String& fresh) { storeCurrentSession (fresh, {}); });
}

void Controller::storeCurrentSession (const juce::String& expectedToken, const juce::String& address)
{
    // Reading the token under the queue's lock keeps the store in step with the session: a
    // sign-out queues its removal under the same lock, after the token is gone.
    const juce::ScopedLock sl (storeQueue.lock);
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

void Controller::queueStoreWork (std::function<void (const CredentialStore&)> work)
{
    const juce::ScopedLock sl (storeQueue.lock);
    storeQueue.work.push_back (std::move (work));

    if (std::exchange (storeQueue.draining, true))
        return;

    run ([this] { drainStoreQueue(); });
}

void Controller::drainStoreQueue()
{
    for (;;)
    {
        std::function<void (const CredentialStore&)> next;
        CredentialStore store;
        {
            const juce::ScopedLock sl (storeQueue.lock);

            if (storeQueue.work.empty())
            {
                storeQueue.draining = false;
                return;
            }

            next = std::move (storeQueue.work.front());
            storeQueue.work.pop_front();
            store = storeQueue.store;
        }

        next (store);
    }
}

Controller::StoreQueue::~StoreQueue()
{
    for (auto& w : work)
        w (store);
}
