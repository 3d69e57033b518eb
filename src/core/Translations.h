#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** Chooses the interface language once, from "VLM_LANG" or the user's language, and
        installs the French-to-that-language mappings that juce::translate uses. */
void installTranslations();

/** The raw language setting: "VLM_LANG" when set (even empty), else the system's language.
    On Linux that is the first of LC_ALL, LC_MESSAGES and LANG that is set, not empty and not
    the C locale ("C", "POSIX", "C.UTF-8"), or "en" when none is. */
juce::String languageSetting();

/** The first two characters of the language setting, in lower case. */
juce::String languageCode();

/** The mapping text for a two-letter code, or an empty text when French needs none. */
juce::String translationMappingsFor (const juce::String& code);
} // namespace vlm

/** An interface text written in French as a UTF-8 literal, translated: "Terminé"_u. */
juce::String operator""_u (const char* text, size_t length);
