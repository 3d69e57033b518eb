/*
 * Holds Controller::messageFor to the error codes found in the local service's own sources, so a
 * code added there fails here until it has a sentence and its translations. The codes are cut out
 * by regular expressions, turned into French sentences, and those sentences are then the keys
 * looked up in the other languages. The remaining tests cover the general message for unknown
 * codes and a first call made by eight threads at once. Current translations are shared by the
 * whole process, so the test that installs some takes them off again.
 */
#include "support/ControllerFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

namespace
{
/** The error codes the local service can answer with, read from its sources: each one named
    in a Reply::error, and each one of the status table of its error handler. */
std::set<juce::String> localServiceErrorCodes()
{
    // loadFileAsString gives an empty string for a file it cannot read, so a moved folder shows up
    // here only as missing codes; the caller's count check reports it.
    const auto sources = juce::File (VLM_SOURCES_DIR).getSiblingFile ("tools").getChildFile ("local-service/src");
    std::set<juce::String> codes;

    // Matches calls written with a literal status and code: Reply::error (404, "not_found") yields
    // not_found. A call with a named status or other spacing is passed over.
    const std::regex named (R"(Reply::error \(\d+, \"([a-z_]+)\"\))");
    for (const auto* name : { "Service.cpp", "Accounts.cpp" })
    {
        const auto text = sources.getChildFile (name).loadFileAsString().toStdString();
        for (auto it = std::sregex_iterator (text.begin(), text.end(), named); it != std::sregex_iterator(); ++it)
            codes.insert ((*it)[1].str());
    }

    const auto service = sources.getChildFile ("Service.cpp").loadFileAsString();
    // Keeps the text between the function's signature and the first closing brace indented by four
    // spaces on a line of its own. If the signature is not found the result is empty, and the
    // table adds no codes.
    const auto statusTable = service.fromFirstOccurrenceOf ("codeForStatus (int status)", false, false).upToFirstOccurrenceOf ("\n    }\n", false, false).toStdString();
    const std::regex quoted (R"(\"([a-z_]+)\")");
    for (auto it = std::sregex_iterator (statusTable.begin(), statusTable.end(), quoted); it != std::sregex_iterator(); ++it)
        codes.insert ((*it)[1].str());

    return codes;
}
} // namespace

TEST (ErrorMessagesTest, EveryCodeOfTheServiceReadsAsASentenceInEveryLanguage)
{
    auto codes = localServiceErrorCodes();
    // Without this floor, unread sources would leave just "network" to check and the test would
    // pass on almost nothing.
    ASSERT_GE (codes.size(), 17u) << "the local service's sources were not read";
    ASSERT_EQ (codes.count ("package_unavailable"), 1u);
    codes.insert ("network"); // the client's own, when no answer came

    // The table is built at the first call, in the language of the run: French here. The
    // other languages are its rows in the translation table.
    const auto general = juce::String::fromUTF8 ("Une erreur est survenue.");
    const char* const oldGeneral[] = { "Une erreur est survenue (", "An error occurred (", "Se produjo un error (", "Ein Fehler ist aufgetreten (" };

    for (const auto& code : codes)
    {
        const auto french = Controller::messageFor (code);
        EXPECT_NE (french, general) << code << " has no sentence of its own";

        for (auto language : { "en", "es", "de" })
        {
            // A local table, so the process's current language stays as it is. translate returns
            // its input when there is no row, hence two checks: one for a missing row, one for a
            // row that merely repeats the French.
            const juce::LocalisedStrings strings (vlm::translationMappingsFor (language), false);
            EXPECT_TRUE (strings.getMappings().containsKey (french)) << language << ": no row for " << code;
            EXPECT_NE (strings.translate (french), french) << language << ": " << code << " stays French";
        }

        for (auto language : { "fr", "en", "es", "de" })
        {
            const juce::LocalisedStrings strings (vlm::translationMappingsFor (language), false);
            // French is the language of the keys, so its sentence is used as it stands.
            const auto shown = juce::String (language) == "fr" ? french : strings.translate (french);

            EXPECT_TRUE (shown.trim().isNotEmpty()) << language << ": " << code;
            EXPECT_FALSE (shown.contains (code)) << language << ": " << shown;
            for (const auto* old : oldGeneral)
                EXPECT_FALSE (shown.contains (juce::String::fromUTF8 (old))) << language << ": " << shown;
            EXPECT_TRUE (shown.endsWithChar ('.')) << language << ": " << shown;
        }
    }

    EXPECT_EQ (Controller::messageFor ("package_unavailable"), juce::String::fromUTF8 ("Ce produit n'est pas disponible pour ce système pour le moment."));
    const juce::LocalisedStrings english (vlm::translationMappingsFor ("en"), false);
    EXPECT_EQ (english.translate (Controller::messageFor ("package_unavailable")), "This product is not available for this system yet.");
}

TEST (ErrorMessagesTest, UnknownCodesGetTheGeneralMessageWithoutTheCode)
{
    EXPECT_EQ (Controller::messageFor ("rate_limited"), juce::String::fromUTF8 ("Trop de tentatives. Patiente quelques minutes."));

    // The lookup is exact: another case, a trailing space or an empty code all get the general
    // message.
    for (const auto* code : { "teapot", "", "Rate_Limited", "package_unavailable " })
        EXPECT_EQ (Controller::messageFor (code), juce::String::fromUTF8 ("Une erreur est survenue.")) << code;

    const std::pair<const char*, const char*> languages[] = {
        { "en", "An error occurred." }, { "es", "Se produjo un error." }, { "de", "Ein Fehler ist aufgetreten." }
    };
    for (const auto& [language, expected] : languages)
    {
        // messageFor has already run above, so its table exists; the general message must still
        // follow the language installed in each round.
        const ScopedEnvironment lang ("VLM_LANG", language);
        vlm::installTranslations();
        EXPECT_EQ (Controller::messageFor ("teapot"), expected) << language;
    }
    // Otherwise later tests in this process would get German sentences where they expect French.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (ErrorMessagesTestDeathTest, TableIsBuiltOnceEvenWhenThreadsRaceForTheFirstCall)
{
    // A process of its own, where no call has built the table yet.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child exits with 0 only if all eight threads got the full sentence; a wrong one gives 1,
    // and a crash is no normal exit, so both fail. Each thread writes its own element of a vector
    // sized beforehand, so no lock is needed.
    EXPECT_EXIT (
        {
            std::vector<std::thread> threads;
            std::vector<juce::String> seen (8);
            for (size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back ([&, i] { seen[i] = Controller::messageFor ("unauthorized"); });
            for (auto& t : threads)
                t.join();

            const auto expected = juce::String::fromUTF8 ("Session expirée. Reconnecte-toi.");
            std::exit (std::all_of (seen.begin(), seen.end(), [&] (const juce::String& s) { return s == expected; })
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}
