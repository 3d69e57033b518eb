#include "ui/DateText.h"

#include "core/Translations.h"

juce::String shortDate (juce::Time day)
{
    // The pattern is the language's own: the translation table holds it like any text.
    return day.formatted ("%d/%m/%Y"_u);
}
