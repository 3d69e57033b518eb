#include "core/Translations.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace
{
/** Texts that go through the translation call but are meant to look the same in every language. */
const std::set<std::string> sameInEveryLanguage = {
    "—", // the detail panel's mark for a missing price
    "×", // the close button's mark
    "Velmora°", // the brand's word mark on the sign-in screen
    " → v", // between two version numbers
    // Prompts handed to the administrator password request: pkexec shows the system policy's
    // own text instead, so the user never sees these.
    "VLM Vavezi doit installer dans les dossiers du système.",
    "VLM Vavezi doit supprimer des fichiers dans les dossiers du système.",
    "VLM Vavezi doit supprimer l'ancienne copie du plugin.",
};

/** Every French literal written with the translation call ("..."_u or juce::translate ("...")),
    in every source file of the program, with the files it appears in. */
std::map<std::string, std::string> translatedLiterals()
{
    static const std::regex call (R"re("((?:[^"\\\n]|\\.)*)"_u\b|translate\s*\(\s*"((?:[^"\\\n]|\\.)*)"\s*\))re");

    std::map<std::string, std::string> found;
    const juce::File sources (VLM_SOURCES_DIR);

    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*.cpp;*.h"))
    {
        const auto file = entry.getFile();
        if (file.getFileName() == "Translations.cpp" || file.getFileName() == "Translations.h")
            continue; // the table itself and the helper's own description

        const auto content = file.loadFileAsString().toStdString();
        for (std::sregex_iterator it (content.begin(), content.end(), call), end; it != end; ++it)
        {
            const auto text = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            found[text] += file.getRelativePathFrom (sources).toStdString() + " ";
        }
    }

    return found;
}
} // namespace

TEST (TranslatedSources, EveryTranslatedTextHasItsRowInEveryLanguage)
{
    const auto literals = translatedLiterals();
    ASSERT_GT (literals.size(), 60u) << "the source folder " << VLM_SOURCES_DIR << " was not read";

    for (auto code : { "en", "es", "de" })
    {
        const juce::LocalisedStrings strings (vlm::translationMappingsFor (code), false);
        const auto& mappings = strings.getMappings();

        for (const auto& [text, files] : literals)
        {
            EXPECT_FALSE (text.find ('\\') != std::string::npos) << "an escape in an interface text: " << text;
            const auto key = juce::String::fromUTF8 (text.c_str());

            if (sameInEveryLanguage.count (text) != 0)
                EXPECT_FALSE (mappings.containsKey (key)) << code << ": \"" << text << "\" is kept as written but has a row";
            else
                EXPECT_TRUE (mappings.containsKey (key)) << code << ": no row for \"" << text << "\" (" << files << ")";
        }
    }
}

TEST (TranslatedSources, TextsKeptAsWrittenAreStillInUse)
{
    const auto literals = translatedLiterals();

    for (const auto& text : sameInEveryLanguage)
        EXPECT_EQ (literals.count (text), 1u) << "\"" << text << "\" is no longer used: drop it from the list";
}
