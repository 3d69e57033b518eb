#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
//==============================================================================
/**
    Byte counts, transfer rates and times left as a person reads them, in the interface's
    language: decimal units ("1,2 Go" in French, "1.2 GB" in English), the language's own
    decimal mark, and a time left rounded the way people say it.
*/
class SizeText
{
public:
    /** "512 o", "12 ko", "340 Mo", "1,2 Go": one decimal below ten units, none above. */
    static juce::String bytes (juce::int64 count);

    /** "23 Mo/s". */
    static juce::String rate (double bytesPerSecond);

    /** "a few seconds", "40 s", "12 min", "1 h 25 min": to the nearest 5 s under a minute,
        the nearest minute under an hour, the nearest 5 min beyond. */
    static juce::String timeLeft (double seconds);

    /** The parts of a running download's transfer line, "1,1 Go sur 2,6 Go", "23 Mo/s",
        "1 min", most telling first, each only when known: no total below 1, no rate at 0, no
        time left when negative. Joined with separator(), they make the line. */
    static juce::StringArray transferParts (juce::int64 received, juce::int64 total, double bytesPerSecond, double secondsLeft);

    /** "Téléchargement : 1,2 Go · Sur le disque : 2,3 Go", each part only when its size is
        known (above 0); empty when neither is. */
    static juce::String sizesLine (juce::int64 downloadBytes, juce::int64 installedBytes);

    /** " · ", between the parts of a line. */
    static juce::String separator();
};
} // namespace vlm
