/*
 * Checks which language code and which interface language come out of four environment variables.
 * Each LocaleCase sets or unsets all four, then the test reads the code, installs the translations
 * and looks up one word through JUCE. The code and the interface can differ: "pt_BR" keeps the
 * code "pt" while the interface falls back to English. The installed mappings are shared by the
 * whole process, so the test removes them at its end.
 */
#include "core/Translations.h"
#include "support/ControllerFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
juce::String u8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

struct LocaleCase
{
    const char* vlmLang; // nullptr: unset
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* code; // what the service is asked for
    const char* install; // "Installer" in the interface language
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LocaleCase; without it a failing case would be printed as raw bytes.
void PrintTo (const LocaleCase& c, std::ostream* os)
{
    // Building a std::string from a null pointer is undefined, hence the check; the quotes keep a
    // variable set to "" apart from an unset one.
    const auto show = [] (const char* v) { return v == nullptr ? std::string ("(unset)") : "\"" + std::string (v) + "\""; };
    *os << "VLM_LANG=" << show (c.vlmLang) << " LC_ALL=" << show (c.lcAll) << " LC_MESSAGES=" << show (c.lcMessages) << " LANG=" << show (c.lang);
}

class LocaleLanguageTest : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P (LocaleLanguageTest, ChoosesTheCodeAndTheInterfaceFromTheLocale)
{
    const auto& c = GetParam();
    // All four are given a state, even those a case leaves unset, so that the locale of the
    // machine running the tests cannot decide the result.
    const ScopedEnvironment vlmLang ("VLM_LANG", c.vlmLang), lcAll ("LC_ALL", c.lcAll), lcMessages ("LC_MESSAGES", c.lcMessages), lang ("LANG", c.lang);

    EXPECT_EQ (vlm::languageCode(), c.code);

    vlm::installTranslations();
    // "Installer" is itself the lookup key, and JUCE returns the key when it has no row for it, so
    // the French cases expect the key unchanged.
    EXPECT_EQ (juce::translate ("Installer"), u8 (c.install));
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

// The values follow the field order of LocaleCase: four variables, code, word. The code is the
// part before the underscore in lower case, so "DE_de.UTF-8" gives "de".
INSTANTIATE_TEST_SUITE_P (Settings,
                          LocaleLanguageTest,
                          ::testing::Values (
                              // The system's own locale, as a desktop session sets it.
                              LocaleCase { nullptr, nullptr, nullptr, "es_ES.UTF-8", "es", "Instalar" },
                              LocaleCase { nullptr, nullptr, nullptr, "de_AT", "de", "Installieren" },
                              LocaleCase { nullptr, nullptr, nullptr, "fr_CA.UTF-8@euro", "fr", "Installer" },
                              LocaleCase { nullptr, nullptr, nullptr, "pt_BR", "pt", "Install" },
                              LocaleCase { nullptr, nullptr, nullptr, "DE_de.UTF-8", "de", "Installieren" },
                              // LC_ALL, then LC_MESSAGES, then LANG: the first set and non-empty wins.
                              LocaleCase { nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "es_ES.UTF-8", "fr", "Installer" },
                              LocaleCase { nullptr, nullptr, "de_DE.UTF-8", "es_ES.UTF-8", "de", "Installieren" },
                              LocaleCase { nullptr, "", "", "es_ES.UTF-8", "es", "Instalar" },
                              // The C locale names no language: the next variable, or English.
                              LocaleCase { nullptr, "C", nullptr, "de_DE.UTF-8", "de", "Installieren" },
                              LocaleCase { nullptr, "POSIX", "C.UTF-8", "es_ES", "es", "Instalar" },
                              LocaleCase { nullptr, nullptr, nullptr, "C", "en", "Install" },
                              LocaleCase { nullptr, nullptr, nullptr, "C.UTF-8", "en", "Install" },
                              LocaleCase { nullptr, nullptr, nullptr, nullptr, "en", "Install" },
                              LocaleCase { nullptr, "", "", "", "en", "Install" },
                              // VLM_LANG overrides the locale, even when empty (English, and an empty code).
                              LocaleCase { "de", "es_ES.UTF-8", nullptr, "fr_FR.UTF-8", "de", "Installieren" },
                              LocaleCase { "", nullptr, nullptr, "es_ES.UTF-8", "", "Install" },
                              LocaleCase { "IT_it", nullptr, nullptr, "fr_FR.UTF-8", "it", "Install" }));
