/*
 * Reads glyph outlines, advances and pair kerning from font data in memory through FreeType and
 * hands them to JUCE's custom typeface. Glyphs load one by one when the base class asks for them;
 * kerning is kept apart, in a cache, and added to the widths and positions the base class
 * computes. Values leave FreeType in font units and are scaled to a font height of 1. The face
 * lock guards FreeType calls after construction, the kerning lock guards the cache.
 */
#include "ui/BundledTypeface.h"

#include <BundledFonts.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

//==============================================================================
struct BundledTypeface::FreeTypeFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float unitScale = 1.0f; // font units to the font's height (ascender to descender)
    juce::CriticalSection lock; // a FreeType face serves one caller at a time

    FreeTypeFace (const void* data, size_t size)
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }

        // FreeType reads from this memory without copying it, so the data has to stay in place as
        // long as the face.
        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
        {
            face = nullptr;
            return;
        }

        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 || (face->face_flags & FT_FACE_FLAG_SCALABLE) == 0
            || face->ascender - face->descender <= 0)
        {
            // A null face is how the typeface learns of a failure; the library stays open for the
            // destructor to release.
            FT_Done_Face (face);
            face = nullptr;
            return;
        }

        // The descender is normally negative: with 1900 and -500 the height is 2400 units, so an
        // advance of 1200 becomes 0.5.
        unitScale = 1.0f / (float) (face->ascender - face->descender);
    }

    ~FreeTypeFace()
    {
        // The face goes first, since closing the library also frees the faces it still owns.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    JUCE_DECLARE_NON_COPYABLE (FreeTypeFace)
};

namespace
{
// Builds a juce::Path from a glyph outline in font units, y pointing down.
struct OutlineToPath
{
    juce::Path& path;
    float scale = 1.0f;
    bool open = false;

    // Font units have y pointing up, JUCE paths down, hence the sign change.
    juce::Point<float> at (const FT_Vector* v) const { return { (float) v->x * scale, (float) -v->y * scale }; }

    static OutlineToPath& of (void* user) { return *static_cast<OutlineToPath*> (user); }

    static int moveTo (const FT_Vector* to, void* user)
    {
        auto& self = of (user);
        // FreeType announces the start of each contour but not its end, so the previous one is
        // closed here and the last one by loadGlyphIfPossible().
        if (self.open)
            self.path.closeSubPath();
        self.path.startNewSubPath (self.at (to));
        self.open = true;
        // Zero lets the decomposition go on; any other value would abort it.
        return 0;
    }

    static int lineTo (const FT_Vector* to, void* user)
    {
        of (user).path.lineTo (of (user).at (to));
        return 0;
    }

    static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        of (user).path.quadraticTo (of (user).at (control), of (user).at (to));
        return 0;
    }

    static int cubicTo (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
    {
        auto& self = of (user);
        self.path.cubicTo (self.at (control1), self.at (control2), self.at (to));
        return 0;
    }
};

juce::Typeface::Ptr makeShared (const void* data, int size)
{
    auto typeface = std::make_unique<BundledTypeface> (data, (size_t) size);
    // An unusable typeface is deleted by the unique_ptr; a usable one passes to the
    // reference-counted pointer.
    return typeface->isUsable() ? juce::Typeface::Ptr (typeface.release()) : juce::Typeface::Ptr();
}
} // namespace

//==============================================================================
juce::Typeface::Ptr BundledTypeface::sans (bool bold)
{
    // Both weights are made on the first call, whichever is asked for. A null result is kept too,
    // so a failed read isn't tried again.
    static const juce::Typeface::Ptr regular = makeShared (BundledFonts::DejaVuSans_ttf, BundledFonts::DejaVuSans_ttfSize);
    static const juce::Typeface::Ptr heavy = makeShared (BundledFonts::DejaVuSansBold_ttf, BundledFonts::DejaVuSansBold_ttfSize);
    return bold ? heavy : regular;
}

BundledTypeface::BundledTypeface (const void* fontData, size_t fontDataSize)
    : face (std::make_unique<FreeTypeFace> (fontData, fontDataSize))
{
    if (face->face == nullptr)
    {
        face = nullptr;
        return;
    }

    const auto* ft = face->face;
    setCharacteristics (juce::String::fromUTF8 (ft->family_name), juce::String::fromUTF8 (ft->style_name), (float) ft->ascender * face->unitScale, L' ');
}

BundledTypeface::~BundledTypeface() = default;

bool BundledTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    if (face == nullptr)
        return false;

    juce::Path outline;
    float advance = 0.0f;
    {
        // The glyph slot belongs to the face and the next load overwrites it, so the outline and
        // advance are copied out before the lock is released.
        const juce::ScopedLock sl (face->lock);
        auto* ft = face->face;

        // A character the font lacks gets the font's own missing-glyph box (index 0), as the
        // system's copy of the font draws it.
        const auto index = FT_Get_Char_Index (ft, (FT_ULong) character);

        // Unscaled loading returns font units, which is why no size is ever set on the face.
        if (FT_Load_Glyph (ft, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        OutlineToPath builder { outline, face->unitScale };
        const FT_Outline_Funcs funcs { &OutlineToPath::moveTo, &OutlineToPath::lineTo, &OutlineToPath::conicTo, &OutlineToPath::cubicTo, 0, 0 };

        if (FT_Outline_Decompose (&ft->glyph->outline, &funcs, &builder) != 0)
            return false;

        if (builder.open)
            outline.closeSubPath();

        advance = (float) ft->glyph->metrics.horiAdvance * face->unitScale;
    }

    addGlyph (character, outline, advance);
    return true;
}

float BundledTypeface::kerning (juce::juce_wchar left, juce::juce_wchar right)
{
    // A zero character is the end of the text, as the callers pass the character after the last
    // one too.
    if (face == nullptr || left == 0 || right == 0 || (face->face->face_flags & FT_FACE_FLAG_KERNING) == 0)
        return 0.0f;

    const juce::ScopedLock sl (kerningLock);
    // The order matters: "AV" and "VA" are separate entries.
    const auto key = std::make_pair (left, right);

    if (const auto known = kerningCache.find (key); known != kerningCache.end())
        return known->second;

    float amount = 0.0f;
    {
        // Taken inside the kerning lock. Code that holds the face lock must not ask for the
        // kerning lock, or two threads could block each other.
        const juce::ScopedLock fl (face->lock);
        auto* ft = face->face;
        const auto leftIndex = FT_Get_Char_Index (ft, (FT_ULong) left);
        const auto rightIndex = FT_Get_Char_Index (ft, (FT_ULong) right);
        FT_Vector delta {};

        if (leftIndex != 0 && rightIndex != 0 && FT_Get_Kerning (ft, leftIndex, rightIndex, FT_KERNING_UNSCALED, &delta) == 0)
            amount = (float) delta.x * face->unitScale;
    }

    // Zero amounts are stored as well, so pairs without kerning are looked up in the font once.
    kerningCache.emplace (key, amount);
    return amount;
}

float BundledTypeface::getStringWidth (const juce::String& text)
{
    // The base class adds up the advances; the loop adds the kerning of each neighbouring pair, so
    // "AVA" gains those of "AV" and "VA".
    auto width = CustomTypeface::getStringWidth (text);

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        width += kerning (c, *t);
    }

    return width;
}

void BundledTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphNumbers, juce::Array<float>& xOffsets)
{
    const auto first = xOffsets.size();
    CustomTypeface::getGlyphPositions (text, glyphNumbers, xOffsets);

    // Each pair's kerning widens its first glyph, moving every glyph after it.
    float shift = 0.0f;
    // The base class appends a leading offset, then one after each glyph; entries already in the
    // array stay untouched. With offsets 0, 0.6, 1.2 and a kerning of -0.05 between the two
    // glyphs, the result is 0, 0.55, 1.15.
    int i = first + 1;

    for (auto t = text.getCharPointer(); ! t.isEmpty() && i < xOffsets.size(); ++i)
    {
        const auto c = t.getAndAdvance();
        shift += kerning (c, *t);
        xOffsets.getReference (i) += shift;
    }
}
