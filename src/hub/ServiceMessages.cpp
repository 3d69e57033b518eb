#include "hub/ServiceMessages.h"

#include "core/Translations.h"

#include <map>

juce::String vlm::messageForServiceError (const juce::String& code)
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

juce::String vlm::platformKey()
{
#if JUCE_MAC
    return "mac";
#else
    return "linux";
#endif
}
