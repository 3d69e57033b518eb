#pragma once

#include "hub/Product.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The text a search compares: lower case without accents, so that "ete" finds "Été" and
    "STRASSE" finds "Straße". Pure functions; the grid folds each product once per catalogue
    change and the query once per keystroke.
*/
namespace SearchText
{
/** Lower case, with the accented Latin letters (Latin-1 and Latin Extended-A) replaced by
    their plain letters, ligatures spelt out (æ → ae, œ → oe, ß → ss) and combining accents
    dropped. Every other character stays as it is. */
juce::String fold (const juce::String& text);

/** The label shown for the product's category: the section it is listed under, and for a
    Reaktor ensemble also the tag on its artwork. In the interface language. */
juce::String categoryLabel (const Product& product);

/** The folded name, tagline, description and category label of a product, one per line. */
juce::String ofProduct (const Product& product);

/** Whether a product's folded text holds the folded query; an empty query matches all. */
bool matches (const juce::String& foldedProductText, const juce::String& foldedQuery);
} // namespace SearchText
