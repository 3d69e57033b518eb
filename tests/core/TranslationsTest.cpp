/*
 * Checks the path from the environment to a translated text: variables choose a language,
 * installTranslations installs its mappings, and juce::translate looks texts up by their French
 * wording. Other tests read the mapping tables directly, without installing them. The environment
 * and JUCE's current mappings belong to the whole process, so each test that installs mappings
 * also removes them before the next one runs.
 */
#include "core/Translations.h"
#include "support/ControllerFixture.h"

#include <gtest/gtest.h>

namespace
{
// A juce::String built straight from a char pointer expects ASCII; accents, guillemets and arrows
// need the explicit UTF-8 pointer.
juce::String u8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/** Sets VLM_LANG (or unsets it) for one test and installs the translations it chooses. */
class LanguageScope
{
public:
    explicit LanguageScope (const char* value)
    {
        // Null and "" are different settings: null removes the variable, while "" leaves it set
        // but empty, which selects English.
        if (value != nullptr)
            ::setenv ("VLM_LANG", value, 1);
        else
            ::unsetenv ("VLM_LANG");
        // Must follow the change of the variable, since the language is chosen during this call.
        vlm::installTranslations();
    }

    ~LanguageScope()
    {
        ::unsetenv ("VLM_LANG");
        // With no mappings, juce::translate returns its argument unchanged, so later tests start
        // from the French texts.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
};
} // namespace

struct LanguageCase
{
    const char* setting;
    const char* french;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// LanguageCase. Failures then name the setting.
void PrintTo (const LanguageCase& c, std::ostream* os)
{
    *os << "VLM_LANG=" << c.setting;
}

class LanguageChoice : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P (LanguageChoice, TranslatesThroughTheChosenColumn)
{
    const auto& c = GetParam();
    // Has to outlive the lookup below, because its destructor removes the mappings.
    const LanguageScope scope (c.setting);
    EXPECT_EQ (juce::translate (u8 (c.french)), u8 (c.expected));
}

// Case and territory are ignored: "DE_at" selects German. Languages without a column, such as "pt"
// and "it", get English, and French returns the key itself. " → v" has no row and so also comes
// back unchanged.
INSTANTIATE_TEST_SUITE_P (Settings, LanguageChoice, ::testing::Values (LanguageCase { "DE_at", "Vérification", "Überprüfung" }, LanguageCase { "de", "Connexion…", "Anmeldung…" }, LanguageCase { "es_ES", "Téléchargement", "Descargando" }, LanguageCase { "pt", "Une erreur est survenue (", "An error occurred (" }, LanguageCase { "", "Installer", "Install" }, LanguageCase { "it", "Hors ligne · catalogue en cache", "Offline · cached catalogue" }, LanguageCase { "Fr_CA", "Vérification", "Vérification" }, LanguageCase { "fr", "Impossible d'installer « ", "Impossible d'installer « " }, LanguageCase { "en", " → v", " → v" }, LanguageCase { "en", "Impossible d'installer « ", "Cannot install “" }, LanguageCase { "es", "Impossible d'installer « ", "No se puede instalar «" }, LanguageCase { "es", " » dans ", "» en " }, LanguageCase { "de", " ».", "“." }, LanguageCase { "en", "En savoir plus  →", "Learn more  →" }));

TEST (Translations, EveryLanguageMapsAllRowsWithFragmentSpacesKept)
{
    for (auto code : { "en", "es", "de" })
    {
        const juce::LocalisedStrings strings (vlm::translationMappingsFor (code), false);
        // The number of rows has to be updated here whenever one is added or removed. Mappings
        // hold a key once, so a duplicated key would also make the count fall short.
        EXPECT_EQ (strings.getMappings().size(), 103) << code;

        for (const auto& key : strings.getMappings().getAllKeys())
        {
            const auto value = strings.getMappings()[key];
            EXPECT_TRUE (value.isNotEmpty()) << code << ": " << key;
            // Straight quotes, backslashes and line breaks are the syntax of the mapping text, so
            // one inside a value points to a badly escaped row. Typographic quotes such as “ are
            // allowed.
            EXPECT_EQ (value.containsAnyOf ("\"\\\n"), false) << code << ": " << key;
        }
    }

    const juce::LocalisedStrings german (vlm::translationMappingsFor ("de"), false);
    // Fragments are joined to other text, so their outer spaces count. Here the German drops the
    // leading space before the closing quote but keeps the one after "in".
    EXPECT_EQ (german.translate (u8 (" » dans ")), u8 ("“ in "));
    EXPECT_EQ (german.translate (u8 ("Impossible d'installer « ")), u8 ("Installation nicht möglich: “"));
}

TEST (Translations, KeysAreMatchedWithTheirCase)
{
    const LanguageScope scope ("en");
    // A key that differs only in case finds no row and is returned as given.
    EXPECT_EQ (juce::translate ("installer"), "installer");
    EXPECT_EQ (juce::translate ("Installer"), "Install");
}

//==============================================================================
struct LocaleCase
{
    const char* vlmLang; // nullptr: unset
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* code; // what the service is asked for
    const char* install; // "Installer" in the interface language
};

void PrintTo (const LocaleCase& c, std::ostream* os)
{
    // Keeps an unset variable distinct from an empty one in the failure message, as the two give
    // different results for VLM_LANG.
    const auto show = [] (const char* v) { return v == nullptr ? std::string ("(unset)") : "\"" + std::string (v) + "\""; };
    *os << "VLM_LANG=" << show (c.vlmLang) << " LC_ALL=" << show (c.lcAll) << " LC_MESSAGES=" << show (c.lcMessages) << " LANG=" << show (c.lang);
}

class LocaleLanguage : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P (LocaleLanguage, ChoosesTheCodeAndTheInterfaceFromTheLocale)
{
    const auto& c = GetParam();
    // All four variables are controlled in every case, so the locale of the machine running the
    // tests cannot decide the result.
    const ScopedEnvironment vlmLang ("VLM_LANG", c.vlmLang), lcAll ("LC_ALL", c.lcAll), lcMessages ("LC_MESSAGES", c.lcMessages), lang ("LANG", c.lang);

    // The code and the interface language can differ: "pt_BR" gives the code "pt" while the
    // interface falls back to English.
    EXPECT_EQ (vlm::languageCode(), c.code);

    vlm::installTranslations();
    EXPECT_EQ (juce::translate ("Installer"), u8 (c.install));
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

// The code is the part before the territory, encoding and modifier, in lower case:
// "fr_CA.UTF-8@euro" gives "fr". In the row with "POSIX", "C.UTF-8" and "es_ES", the first two are
// passed over and LANG supplies "es".
INSTANTIATE_TEST_SUITE_P (Settings,
                          LocaleLanguage,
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
