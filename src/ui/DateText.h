#pragma once

#include <juce_core/juce_core.h>

/** A day as the interface language writes it in short: "01/10/2024" in French and Spanish,
    "01 Oct 2024" in English (never the month first, which reads as another day elsewhere),
    "01.10.2024" in German. In local time. */
juce::String shortDate (juce::Time day);
