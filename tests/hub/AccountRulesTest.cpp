/*
 * Checks the rules applied to an account's address and password, and the message chosen when a
 * request is refused. The first two tests probe the limits of each rule directly. The last one
 * combines good and bad input under four interface languages, to fix both the wording and which
 * rule is reported first.
 */
#include "hub/AccountRules.h"
#include "hub/ServiceMessages.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

TEST (AccountRulesTest, AddressesOfTheShapeTheServiceTakes)
{
    for (const auto* address : { "demo@velmora.example", "new.user+tag@mail.velmora.example", "a@b.co", "x-y@sub-domain.example" })
        EXPECT_TRUE (AccountRules::isAddress (address)) << address;

    // Among these, the domain needs a dot, its labels may be neither empty nor edged with a
    // hyphen, and its capitals are refused although the name is otherwise valid.
    for (const auto* address : { "", "demo", "demo@", "@velmora.example", "demo@velmora", "demo@@velmora.example", "de@mo@velmora.example", "demo@velmora..example", "demo@velmora.example.", "demo@-velmora.example", "demo@velmora-.example", ".demo@velmora.example", "demo.@velmora.example", "de..mo@velmora.example", "de mo@velmora.example", "de(mo)@velmora.example", "demo@vel_mora.example", "demo@VELMORA.example" })
        EXPECT_FALSE (AccountRules::isAddress (address)) << address;

    // One character past the 64 allowed before the @.
    EXPECT_FALSE (AccountRules::isAddress (juce::String::repeatedString ("a", 65) + "@velmora.example"));
    // A domain label may hold 63 characters, so 64 is the first length refused.
    EXPECT_FALSE (AccountRules::isAddress ("demo@" + juce::String::repeatedString ("a", 64) + ".example"));
    EXPECT_FALSE (AccountRules::isAddress (juce::String::fromUTF8 ("démo@velmora.example")));
}

TEST (AccountRulesTest, APasswordIsCountedInCharactersNotBytes)
{
    EXPECT_FALSE (AccountRules::isLongEnough ("123456789"));
    EXPECT_TRUE (AccountRules::isLongEnough ("1234567890"));
    // Ten characters, but twenty bytes in UTF-8.
    EXPECT_TRUE (AccountRules::isLongEnough (juce::String::fromUTF8 ("éééééééééé")));
    // Nine characters take eighteen bytes, so a rule that counted bytes would wrongly accept this
    // one.
    EXPECT_FALSE (AccountRules::isLongEnough (juce::String::fromUTF8 ("ééééééééé")));
}

TEST (AccountRulesTest, ARefusalNamesTheRuleThatFailedInTheInterfaceLanguage)
{
    struct Case
    {
        const char* language;
        const char* badAddress;
        const char* shortPassword;
    };

    const Case cases[] = {
        { "fr", "Adresse e-mail invalide.", "Le mot de passe doit faire au moins 10 caractères." },
        { "en", "Invalid e-mail address.", "The password must be at least 10 characters long." },
        { "es", "Dirección de e-mail no válida.", "La contraseña debe tener al menos 10 caracteres." },
        { "de", "Ungültige E-Mail-Adresse.", "Das Passwort muss mindestens 10 Zeichen lang sein." },
    };

    for (const auto& c : cases)
    {
        // Lives for one pass of the loop, so the expected service message further down is also
        // looked up in this language.
        const ScopedLanguage language (c.language);
        EXPECT_EQ (AccountRules::refusedNewAccountMessage ("demo", "a long enough password"), juce::String::fromUTF8 (c.badAddress)) << c.language;
        EXPECT_EQ (AccountRules::refusedNewAccountMessage ("demo", "short"), juce::String::fromUTF8 (c.badAddress)) << c.language << ": the address comes first";
        EXPECT_EQ (AccountRules::refusedNewAccountMessage ("new@velmora.example", "short"), juce::String::fromUTF8 (c.shortPassword)) << c.language;
        // Takes no input to judge: a refused reset gets the same text as a bad address.
        EXPECT_EQ (AccountRules::refusedResetMessage(), juce::String::fromUTF8 (c.badAddress)) << c.language;

        // Both of the right shape: the service refused for a reason of its own, and says so.
        EXPECT_EQ (AccountRules::refusedNewAccountMessage ("new@velmora.example", "a long enough password"), vlm::messageForServiceError ("invalid_request")) << c.language;
    }
}
