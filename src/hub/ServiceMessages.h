#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** The user's message for an error code of the service ("network", "bad_credentials", ...),
    in the interface language: a sentence of its own for each code the service sends, and a
    general sentence, without the code, for any other. */
juce::String messageForServiceError (const juce::String& code);

/** The platform key compared with the catalogue and named in download requests. */
juce::String platformKey();
} // namespace vlm
