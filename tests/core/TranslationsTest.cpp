/*
 * Checks that text keyed by its French wording comes out in the language VLM_LANG selects, and
 * that the translation tables are complete. The parameterised cases and the letter-case test
 * install process-wide mappings through LanguageScope and look strings up with juce::translate.
 * The table test builds its own LocalisedStrings, so it needs no language installed.
 */
#include "core/Translations.h"
#include "support/ControllerFixture.h"

#include <gtest/gtest.h>

namespace
{
juce::String u8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/** Sets VLM_LANG (or unsets it) for one test and installs the translations it chooses. */
class LanguageScope
{
public:
    // The member is initialised before the body runs, so installTranslations already reads the new
    // VLM_LANG.
    explicit LanguageScope (const char* value) : setting ("VLM_LANG", value) { vlm::installTranslations(); }

    // JUCE keeps the current mappings globally; without this, one test's language would carry over
    // into the next.
    ~LanguageScope() { juce::LocalisedStrings::setCurrentMappings (nullptr); }

private:
    const ScopedEnvironment setting;
};
} // namespace

struct LanguageCase
{
    const char* setting;
    const char* french;
    const char* expected;
};

void PrintTo (const LanguageCase& c, std::ostream* os)
{
    *os << "VLM_LANG=" << c.setting;
}

class TranslationsTest : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P (TranslationsTest, TranslatesThroughTheChosenColumn)
{
    const auto& c = GetParam();
    const LanguageScope scope (c.setting);
    EXPECT_EQ (juce::translate (u8 (c.french)), u8 (c.expected));
}

// Region and letter case don't matter ("DE_at" gives German), "pt", "it" and an empty setting give
// English, and "Fr_CA" leaves the French as it is.
INSTANTIATE_TEST_SUITE_P (Settings, TranslationsTest, ::testing::Values (LanguageCase { "DE_at", "Vérification", "Überprüfung" }, LanguageCase { "de", "Connexion…", "Anmeldung…" }, LanguageCase { "es_ES", "Téléchargement", "Descargando" }, LanguageCase { "pt", "Une erreur est survenue.", "An error occurred." }, LanguageCase { "", "Installer", "Install" }, LanguageCase { "it", "Hors ligne · catalogue en cache", "Offline · cached catalogue" }, LanguageCase { "Fr_CA", "Vérification", "Vérification" }, LanguageCase { "fr", "Impossible d'installer « ", "Impossible d'installer « " }, LanguageCase { "en", " → v", " → v" }, LanguageCase { "en", "Impossible d'installer « ", "Cannot install “" }, LanguageCase { "es", "Impossible d'installer « ", "No se puede instalar «" }, LanguageCase { "es", " » dans ", "» en " }, LanguageCase { "de", " ».", "“." }, LanguageCase { "en", "En savoir plus  →", "Learn more  →" }));

TEST (TranslationsTest, EveryLanguageMapsAllRowsWithFragmentSpacesKept)
{
    for (auto code : { "en", "es", "de" })
    {
        const juce::LocalisedStrings strings (vlm::translationMappingsFor (code), false);
        // A key listed twice is held once, so a duplicate row lowers this count; adding a phrase
        // means raising it.
        EXPECT_EQ (strings.getMappings().size(), 159) << code;

        for (const auto& key : strings.getMappings().getAllKeys())
        {
            const auto value = strings.getMappings()[key];
            EXPECT_TRUE (value.isNotEmpty()) << code << ": " << key;
            EXPECT_EQ (value.containsAnyOf ("\"\\\n"), false) << code << ": " << key;
        }
    }

    const juce::LocalisedStrings german (vlm::translationMappingsFor ("de"), false);
    // Spaces belong to the fragment: German drops the leading one because its closing quote
    // touches the name before it.
    EXPECT_EQ (german.translate (u8 (" » dans ")), u8 ("“ in "));
    EXPECT_EQ (german.translate (u8 ("Impossible d'installer « ")), u8 ("Installation nicht möglich: “"));
}

TEST (TranslationsTest, KeysAreMatchedWithTheirCase)
{
    const LanguageScope scope ("en");
    // A key with no match comes back unchanged, which shows that "installer" did not find
    // "Installer".
    EXPECT_EQ (juce::translate ("installer"), "installer");
    EXPECT_EQ (juce::translate ("Installer"), "Install");
}
