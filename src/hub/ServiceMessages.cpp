#include "hub/ServiceMessages.h"

#include "core/Translations.h"

#include <map>

juce::String vlm::messageForServiceError (const juce::String& code)
{
    // Built on first use, when the interface language is already fixed; a function-local
    // static is initialised once even when two threads arrive together. Every code the
    // service can answer has a sentence of its own: a person never reads a code.
    static const std::map<juce::String, juce::String> messages {
        { "network", "Pas de connexion au serveur. Réessaie dans un instant."_u },
        { "bad_credentials", "E-mail ou mot de passe incorrect."_u },
        { "email_not_verified", "Confirme d'abord ton e-mail (lien reçu à l'inscription)."_u },
        { "rate_limited", "Trop de tentatives. Patiente quelques minutes."_u },
        { "invalid_request", "Le serveur n'a pas accepté la demande. Vérifie ce que tu as saisi."_u },
        { "unauthorized", "Session expirée. Reconnecte-toi."_u },
        { "invalid_token", "Ce lien n'est plus valable. Demande-en un nouveau."_u },
        { "not_found", "Ce produit est introuvable sur le serveur."_u },
        { "no_package", "Il n'existe pas encore de version de ce produit pour ce système."_u },
        { "package_unavailable", "Ce produit n'est pas disponible pour ce système pour le moment."_u },
        { "range_not_satisfiable", "Le téléchargement n'a pas pu reprendre. Réessaie l'installation."_u },
        { "catalogue_unavailable", "Le catalogue est momentanément indisponible. Réessaie dans un instant."_u },
        { "news_unavailable", "Les nouveautés sont momentanément indisponibles."_u },
        { "internal", "Le serveur a rencontré un problème. Réessaie dans un instant."_u },
        { "method_not_allowed", "Le serveur n'accepte pas cette demande. Une mise à jour de VLM Vavezi est peut-être nécessaire."_u },
        { "payload_too_large", "Ce que tu as saisi est trop long."_u },
        { "request_timeout", "La demande a mis trop de temps à arriver au serveur. Vérifie ta connexion et réessaie."_u },
        { "uri_too_long", "L'adresse de la demande est trop longue pour le serveur."_u },
    };

    if (const auto found = messages.find (code); found != messages.end())
        return found->second;

    // A code this hub does not know yet means nothing to the person: the general sentence.
    return "Une erreur est survenue."_u;
}

juce::String vlm::platformKey()
{
#if JUCE_MAC
    return "mac";
#else
    return "linux";
#endif
}
