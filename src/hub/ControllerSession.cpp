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
    const auto storedToken = Keychain::load (refreshEntry);
    const auto storedEmail = Keychain::load (emailEntry);

    if (storedToken.isEmpty())
        return;

    run ([this, storedToken, storedEmail] {
        if (! api.resume (storedToken))
        {
            // Signed in by hand meanwhile, or the service was unreachable and the token kept:
            // either way the stored token stays for the next start.
            if (api.signedIn() || api.refreshToken().isNotEmpty())
                return;

            Keychain::remove (refreshEntry);
            return;
        }

        Keychain::save (refreshEntry, api.refreshToken());
        {
            const juce::ScopedLock sl (lock);
            email = storedEmail;
        }
        signedIn = true;
        reloadCatalog();
    });
}

void Controller::signIn (const juce::String& typedEmail, const juce::String& password)
{
    setNotice ({});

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
        Keychain::save (refreshEntry, api.refreshToken());
        Keychain::save (emailEntry, address);
        signedIn = true;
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
    api.signOut();
    Keychain::remove (refreshEntry);
    Keychain::remove (emailEntry);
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
