#include "core/SizeText.h"

#include "core/Translations.h"

#include <cmath>

namespace vlm
{
namespace
{
    constexpr double unitStep = 1000.0; // decimal units, as disks and links are sold

    /** One decimal below ten ("1,2"), none from ten on ("23"), and none that reads ",0". */
    juce::String number (double value)
    {
        if (value < 9.95)
        {
            const auto tenths = juce::roundToInt (value * 10.0);
            if (tenths % 10 == 0)
                return juce::String (tenths / 10);

            // The table gives each language its decimal mark.
            return juce::String (tenths / 10) + ","_u + juce::String (tenths % 10);
        }

        return juce::String (juce::roundToInt (value));
    }

    juce::String withUnit (double count)
    {
        // The table translates whole texts; the number goes in after.
        const juce::String units[] = { "{n} o"_u, "{n} ko"_u, "{n} Mo"_u, "{n} Go"_u, "{n} To"_u };

        size_t unit = 0;
        auto value = juce::jmax (0.0, count);
        while (unit + 1 < std::size (units) && value >= unitStep - 0.5)
        {
            value /= unitStep;
            ++unit;
        }

        // Bytes are whole; a value that rounds up to the next unit is shown in it.
        if (unit > 0 && value >= 999.5 && unit + 1 < std::size (units))
        {
            value /= unitStep;
            ++unit;
        }

        return units[unit].replace ("{n}", unit == 0 ? juce::String (juce::roundToInt (value)) : number (value));
    }
} // namespace

juce::String SizeText::bytes (juce::int64 count)
{
    return withUnit (static_cast<double> (count));
}

juce::String SizeText::rate (double bytesPerSecond)
{
    return withUnit (bytesPerSecond) + "/s";
}

juce::String SizeText::timeLeft (double seconds)
{
    constexpr double minute = 60.0;

    // Under ten seconds, a count would change faster than it can be read.
    if (seconds < 7.5)
        return "quelques secondes"_u;

    if (seconds < minute - 2.5)
        return "{s} s"_u.replace ("{s}", juce::String (5 * juce::roundToInt (seconds / 5.0)));

    if (const auto minutes = juce::roundToInt (seconds / minute); minutes < 60)
        return "{m} min"_u.replace ("{m}", juce::String (juce::jmax (1, minutes)));

    // Past an hour nobody counts single minutes.
    const auto fives = juce::roundToInt (seconds / (5.0 * minute));
    const auto hours = fives / 12;
    const auto minutes = (fives % 12) * 5;

    if (minutes == 0)
        return "{h} h"_u.replace ("{h}", juce::String (hours));

    return "{h} h {m} min"_u.replace ("{h}", juce::String (hours)).replace ("{m}", juce::String (minutes));
}

juce::StringArray SizeText::transferParts (juce::int64 received, juce::int64 total, double bytesPerSecond, double secondsLeft)
{
    juce::StringArray parts;

    if (total > 0)
        parts.add ("{received} sur {total}"_u.replace ("{received}", bytes (received)).replace ("{total}", bytes (total)));
    else
        parts.add (bytes (received));

    if (bytesPerSecond > 0.0)
        parts.add (rate (bytesPerSecond));

    if (secondsLeft >= 0.0)
        parts.add (timeLeft (secondsLeft));

    return parts;
}

juce::String SizeText::sizesLine (juce::int64 downloadBytes, juce::int64 installedBytes)
{
    juce::StringArray parts;

    if (downloadBytes > 0)
        parts.add ("Téléchargement : {n}"_u.replace ("{n}", bytes (downloadBytes)));

    if (installedBytes > 0)
        parts.add ("Sur le disque : {n}"_u.replace ("{n}", bytes (installedBytes)));

    return parts.joinIntoString (separator());
}

juce::String SizeText::separator()
{
    return " · "_u;
}
} // namespace vlm
