#include "core/Translations.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace
{
/** Texts that go through the translation call but are meant to look the same in every language. */
const std::set<std::string> sameInEveryLanguage = {
    "—", // the detail panel's mark for a missing price
    "×", // the close button's mark
    "Velmora°", // the brand's word mark on the sign-in screen
    " → v", // between two version numbers
    " · ", // between the parts of a line of figures
};

/** Texts the person sees that are written as they stand, in every language: the brand. */
const std::set<std::string> brandTexts = {
    "VLM ACCESS", // the header of the sign-in screen
    "Velmora", // the maker's line of the detail panel
};

/** Literals that look like words but never reach the screen, with what they are. */
const std::set<std::string> neverShown = {
    // Folders and files on disk.
    "Applications",
    "Documents",
    "Library",
    "VLM Vavezi.app",
    "Velmora/Hub",
    "Velmora/Downloads",
    "Native Instruments/Reaktor 6/Ensembles",
    "Application Support/Velmora/Hub/installed.json",
    "Caches/Velmora/Downloads",
    "Audio/Plug-Ins/VST3",
    "Audio/Plug-Ins/Components",
    // Environment variables.
    "VLM_API",
    "XDG_DOCUMENTS_DIR",
    "XDG_CACHE_HOME",
    "XDG_RUNTIME_DIR",
    "DBUS_SESSION_BUS_ADDRESS",
    // HTTP.
    "GET",
    "POST",
    "ETag",
    "Range: bytes=",
    "Content-Type: application/json",
    "VLM-Vavezi/", // the hub's name in its User-Agent header
    // The desktop notification service's method, on D-Bus.
    "Notify",
    // The label of the stored secret, read only by the secret store's own tools.
    "VLM Vavezi (",
    // The locale and the character set archive names are read in.
    "C.UTF-8",
    "UTF-8",
    // The maker's public key.
    "UPjv9XE0LvJsj/0tNuQmnsQ0vsuOqQB7fL9qto0LGe0=",
    // What the search compares a Reaktor product's category with, and the query's stand-in
    // in the no-match message.
    "ENSEMBLE REAKTOR\\n",
    "…",
    // The administrator helper's shell script and its refusals: written to its error stream
    // for whoever runs it by hand; the hub reads only its exit status.
    " ]; then mv -T ",
    "no operation given",
    "unknown operation \\\"",
    "\\\" lacks a path",
    "\\\" is not a plain absolute path",
    " lies outside the hub's folders",
    " is reached through a symbolic link",
    " does not come from the hub's downloads",
    " is not beside ",
};

struct Literal
{
    std::string text; // as written between the quotes, escapes included
    bool translated; // "..."_u or juce::translate ("...")
};

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/** Every string literal of a C++ source, outside comments and preprocessor lines, and
    whether it goes through the translation call. */
std::vector<Literal> literalsOf (const std::string& source)
{
    std::vector<Literal> found;
    const auto n = source.size();
    bool lineStart = true;

    for (size_t i = 0; i < n;)
    {
        const auto c = source[i];

        if (c == '/' && i + 1 < n && source[i + 1] == '/')
        {
            i = source.find ('\n', i);
            i = i == std::string::npos ? n : i;
        }
        else if (c == '/' && i + 1 < n && source[i + 1] == '*')
        {
            i = source.find ("*/", i + 2);
            i = i == std::string::npos ? n : i + 2;
        }
        else if (c == '#' && lineStart)
        {
            // To the end of the line, continuation lines included.
            while (i < n && ! (source[i] == '\n' && source[i - 1] != '\\'))
                ++i;
        }
        else if (c == '"' || c == '\'')
        {
            auto end = i + 1;
            while (end < n && source[end] != c && source[end] != '\n')
                end += source[end] == '\\' ? 2u : 1u;

            if (c == '"')
            {
                auto before = i;
                while (before > 0 && isSpace (source[before - 1]))
                    --before;
                const auto opened = before > 0 && source[before - 1] == '(';
                auto callEnd = before - (opened ? 1 : 0);
                while (opened && callEnd > 0 && isSpace (source[callEnd - 1]))
                    --callEnd;
                const auto viaCall = opened && callEnd >= 9 && source.compare (callEnd - 9, 9, "translate") == 0;
                const auto viaSuffix = source.compare (end + 1, 2, "_u") == 0;

                found.push_back ({ source.substr (i + 1, end - i - 1), viaCall || viaSuffix });
            }

            i = end + 1;
            lineStart = false;
            continue;
        }
        else
        {
            ++i;
        }

        if (i > 0 && i <= n)
        {
            const auto last = source[i - 1];
            lineStart = last == '\n' || (lineStart && isSpace (last));
        }
    }

    return found;
}

/** Whether a plain literal reads like something a person could be shown: it begins with a
    capital or a letter outside ASCII, holds a letter outside ASCII, or holds two words. */
bool readsAsText (const std::string& text)
{
    if (text.empty())
        return false;

    const auto first = static_cast<unsigned char> (text.front());
    if (std::isupper (first) != 0 || first >= 0x80)
        return true;

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (static_cast<unsigned char> (text[i]) >= 0x80)
            return true;

        if (text[i] == ' ' && i >= 2 && i + 1 < text.size() && std::isalpha (static_cast<unsigned char> (text[i - 1])) != 0
            && std::isalpha (static_cast<unsigned char> (text[i - 2])) != 0 && std::isalpha (static_cast<unsigned char> (text[i + 1])) != 0)
            return true;
    }

    return false;
}

struct SourceText
{
    bool translated = false;
    std::string files;
};

/** Every literal of every source file of the program that goes through the translation
    call or reads as text, with the files it appears in. */
std::map<std::string, SourceText> programTexts()
{
    std::map<std::string, SourceText> found;
    const juce::File sources (VLM_SOURCES_DIR);

    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*.cpp;*.h"))
    {
        const auto file = entry.getFile();
        if (file.getFileName() == "Translations.cpp")
            continue; // the table itself

        for (const auto& literal : literalsOf (file.loadFileAsString().toStdString()))
        {
            // An empty literal with the suffix is the operator's own declaration.
            if (literal.text.empty() || (! literal.translated && ! readsAsText (literal.text)))
                continue;

            auto& text = found[literal.text];
            text.translated = text.translated || literal.translated;
            text.files += file.getRelativePathFrom (sources).toStdString() + " ";
        }
    }

    return found;
}
} // namespace

TEST (TranslatedSourcesTest, TheScanFindsEveryTextWhereverItIsWritten)
{
    const struct
    {
        const char* source;
        std::vector<std::pair<std::string, bool>> literals;
    } cases[] = {
        { R"(return "Terminé"_u;)", { { "Terminé", true } } },
        { R"(g.drawText (juce::translate ( "Plugins" ), 0, 0);)", { { "Plugins", true } } },
        { R"(return cancel ? "Annulé."_u : juce::String ("L'archive est illisible.");)", { { "Annulé.", true }, { "L'archive est illisible.", false } } },
        { "const char* const failure = \"Impossible d'enregistrer.\";", { { "Impossible d'enregistrer.", false } } },
        { "progress (0.88, \"Extraction\");", { { "Extraction", false } } },
        { "#include \"ui/Look.h\"\n  # define X \"a b\" \\\n \"c d\"\nx = \"e\";", { { "e", false } } },
        { "// \"commented\"\n/* \"and \"this\" */ f ('\"', \"x\\\"y\");", { { "x\\\"y", false } } },
    };

    for (const auto& c : cases)
    {
        std::vector<std::pair<std::string, bool>> seen;
        for (const auto& literal : literalsOf (c.source))
            seen.emplace_back (literal.text, literal.translated);
        EXPECT_EQ (seen, c.literals) << c.source;
    }

    for (const auto* text : { "L'archive est illisible.", "Extraction", "Échec", "mise à jour", "no operation given" })
        EXPECT_TRUE (readsAsText (text)) << text;

    for (const auto* text : { "installed.json", "primary", "vst3", "emailField", " - ", "ab", "a b" })
        EXPECT_FALSE (readsAsText (text)) << text;
}

TEST (TranslatedSourcesTest, EveryTextThePersonCanSeeHasItsRowInEveryLanguage)
{
    const auto texts = programTexts();
    ASSERT_GT (texts.size(), 80u) << "the source folder " << VLM_SOURCES_DIR << " was not read";

    for (auto code : { "en", "es", "de" })
    {
        const juce::LocalisedStrings strings (vlm::translationMappingsFor (code), false);
        const auto& mappings = strings.getMappings();

        for (const auto& [text, where] : texts)
        {
            const auto key = juce::String::fromUTF8 (text.c_str());
            const auto hasRow = mappings.containsKey (key);

            if (sameInEveryLanguage.count (text) != 0)
            {
                EXPECT_FALSE (hasRow) << code << ": \"" << text << "\" is kept as written but has a row";
            }
            else if (brandTexts.count (text) != 0 || neverShown.count (text) != 0)
            {
                EXPECT_FALSE (where.translated) << "\"" << text << "\" is listed as never translated but goes through the translation call (" << where.files << ")";
            }
            else
            {
                EXPECT_TRUE (where.translated) << "\"" << text << "\" reads as text but bypasses the translation call (" << where.files
                                               << "): write it \"...\"_u, or list it here as a brand text or a text never shown";
                EXPECT_TRUE (hasRow) << code << ": no row for \"" << text << "\" (" << where.files << ")";
                EXPECT_EQ (text.find ('\\'), std::string::npos) << "an escape in an interface text: " << text;
            }
        }
    }
}

TEST (TranslatedSourcesTest, TextsListedAsKeptAreStillInTheSources)
{
    const auto texts = programTexts();

    for (const auto* list : { &sameInEveryLanguage, &brandTexts, &neverShown })
        for (const auto& text : *list)
            EXPECT_EQ (texts.count (text), 1u) << "\"" << text << "\" is no longer used: drop it from the list";
}
