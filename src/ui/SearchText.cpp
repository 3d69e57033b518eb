/*
 * Reduces text to a plain form and looks for a query in it. ofProduct joins a product's texts with
 * the label from categoryLabel and passes the whole through fold; matches then searches one folded
 * string for the other. It folds nothing itself, so a caller must fold the query first, or a
 * capital letter in it finds nothing.
 */
#include "ui/SearchText.h"

#include "core/Translations.h"

namespace
{
// A run of code points, both ends included, that share one plain spelling.
struct PlainLetters
{
    juce::juce_wchar first, last;
    const char* plain;
};

// Upper and lower case side by side: the fold lowers first, but a letter without a lower
// case in JUCE's tables still finds its row.
constexpr PlainLetters latinLetters[] = {
    { 0x00c0, 0x00c5, "a" },
    { 0x00c6, 0x00c6, "ae" },
    { 0x00c7, 0x00c7, "c" },
    { 0x00c8, 0x00cb, "e" },
    { 0x00cc, 0x00cf, "i" },
    { 0x00d0, 0x00d0, "d" },
    { 0x00d1, 0x00d1, "n" },
    { 0x00d2, 0x00d6, "o" },
    { 0x00d8, 0x00d8, "o" },
    { 0x00d9, 0x00dc, "u" },
    { 0x00dd, 0x00dd, "y" },
    { 0x00de, 0x00de, "th" },
    { 0x00df, 0x00df, "ss" },
    { 0x00e0, 0x00e5, "a" },
    { 0x00e6, 0x00e6, "ae" },
    { 0x00e7, 0x00e7, "c" },
    { 0x00e8, 0x00eb, "e" },
    { 0x00ec, 0x00ef, "i" },
    { 0x00f0, 0x00f0, "d" },
    { 0x00f1, 0x00f1, "n" },
    { 0x00f2, 0x00f6, "o" },
    { 0x00f8, 0x00f8, "o" },
    { 0x00f9, 0x00fc, "u" },
    { 0x00fd, 0x00fd, "y" },
    { 0x00fe, 0x00fe, "th" },
    { 0x00ff, 0x00ff, "y" },
    { 0x0100, 0x0105, "a" },
    { 0x0106, 0x010d, "c" },
    { 0x010e, 0x0111, "d" },
    { 0x0112, 0x011b, "e" },
    { 0x011c, 0x0123, "g" },
    { 0x0124, 0x0127, "h" },
    { 0x0128, 0x0131, "i" },
    { 0x0132, 0x0133, "ij" },
    { 0x0134, 0x0135, "j" },
    { 0x0136, 0x0138, "k" },
    { 0x0139, 0x0142, "l" },
    { 0x0143, 0x014b, "n" },
    { 0x014c, 0x0151, "o" },
    { 0x0152, 0x0153, "oe" },
    { 0x0154, 0x0159, "r" },
    { 0x015a, 0x0161, "s" },
    { 0x0162, 0x0167, "t" },
    { 0x0168, 0x0173, "u" },
    { 0x0174, 0x0175, "w" },
    { 0x0176, 0x0178, "y" },
    { 0x0179, 0x017e, "z" },
    { 0x017f, 0x017f, "s" },
    { 0x1e9e, 0x1e9e, "ss" },
};

// Null means the table has no row for c: U+00D7 and U+00F7, for instance, fall between rows.
const char* plainLettersFor (juce::juce_wchar c) noexcept
{
    for (const auto& row : latinLetters)
        if (c >= row.first && c <= row.last)
            return row.plain;

    return nullptr;
}

bool isCombiningAccent (juce::juce_wchar c) noexcept
{
    return c >= 0x0300 && c <= 0x036f;
}
} // namespace

namespace SearchText
{
juce::String fold (const juce::String& text)
{
    juce::String folded;
    folded.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = juce::CharacterFunctions::toLowerCase (p.getAndAdvance());

        // ASCII skips the search, since the table starts at 0x00c0. "É" arrives here as U+00E9 and
        // the row from 0x00e8 to 0x00eb gives "e".
        const auto* plain = c < 0x80 ? nullptr : plainLettersFor (c);

        // An accent stored as its own character adds nothing, so "e" followed by U+0301 folds to
        // "e", just as U+00E9 does.
        if (plain != nullptr)
            folded += plain;
        else if (! isCombiningAccent (c))
            folded += c;
    }

    return folded;
}

juce::String categoryLabel (const Product& product)
{
    // Both forms are needed, as "ensemble reaktor" is not contained in "ensembles reaktor".
    if (product.category == "reaktor")
        return "ENSEMBLE REAKTOR\n" + "Ensembles Reaktor"_u;

    return "Plugins"_u;
}

juce::String ofProduct (const Product& product)
{
    // The line breaks keep a one-line query from matching across the end of one text and the start
    // of the next.
    return fold (product.name + "\n" + product.tagline + "\n" + product.description + "\n" + categoryLabel (product));
}

bool matches (const juce::String& foldedProductText, const juce::String& foldedQuery)
{
    // The query must occur as one unbroken run, words in the same order.
    return foldedQuery.isEmpty() || foldedProductText.contains (foldedQuery);
}
} // namespace SearchText
