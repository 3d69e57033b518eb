#include "core/RetryAfter.h"

#include <ctime>

namespace
{
/** 0 for "Jan" to 11 for "Dec", -1 for anything else. */
int monthIndex (const juce::String& name)
{
    static const juce::String months ("janfebmaraprmayjunjulaugsepoctnovdec");
    const auto at = name.length() == 3 ? months.indexOf (name.toLowerCase()) : -1;
    return at >= 0 && at % 3 == 0 ? at / 3 : -1;
}

/** HTTP dates are always in GMT, and say so. */
bool isGmt (const juce::String& word)
{
    return word.equalsIgnoreCase ("gmt");
}

bool isNumber (const juce::String& text, int minDigits, int maxDigits)
{
    return text.length() >= minDigits && text.length() <= maxDigits && text.containsOnly ("0123456789");
}

/** "08:49:37" into its three parts; false unless it is exactly that shape. */
bool parseClock (const juce::String& text, int& hours, int& minutes, int& seconds)
{
    const auto parts = juce::StringArray::fromTokens (text, ":", {});
    if (parts.size() != 3 || ! isNumber (parts[0], 2, 2) || ! isNumber (parts[1], 2, 2) || ! isNumber (parts[2], 2, 2))
        return false;
    hours = parts[0].getIntValue();
    minutes = parts[1].getIntValue();
    seconds = parts[2].getIntValue();
    return hours < 24 && minutes < 60 && seconds < 61;
}

/** Milliseconds since 1970 of a date in UTC, or -1 when a field is out of range. */
juce::int64 utcMilliseconds (int year, int month, int day, const juce::String& clock)
{
    int hours = 0, minutes = 0, seconds = 0;
    if (month < 0 || day < 1 || day > 31 || year < 1970 || ! parseClock (clock, hours, minutes, seconds))
        return -1;

    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hours;
    fields.tm_min = minutes;
    fields.tm_sec = seconds;
    const auto since1970 = ::timegm (&fields);
    return since1970 < 0 ? -1 : static_cast<juce::int64> (since1970) * 1000;
}

/** The three date forms of HTTP, told apart by their words. */
juce::int64 parseHttpDate (const juce::String& text)
{
    // asctime pads a one-digit day with a second space.
    auto words = juce::StringArray::fromTokens (text, " ", {});
    words.removeEmptyStrings();

    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (words.size() == 6 && words[0].endsWithChar (',') && isGmt (words[5]) && isNumber (words[1], 1, 2) && isNumber (words[3], 4, 4))
        return utcMilliseconds (words[3].getIntValue(), monthIndex (words[2]), words[1].getIntValue(), words[4]);

    // "Sunday, 06-Nov-94 08:49:37 GMT": two-digit years from 70 are of the 1900s
    if (words.size() == 4 && words[0].endsWithChar (',') && isGmt (words[3]))
    {
        const auto date = juce::StringArray::fromTokens (words[1], "-", {});
        if (date.size() == 3 && isNumber (date[0], 1, 2) && isNumber (date[2], 2, 2))
        {
            const auto shortYear = date[2].getIntValue();
            return utcMilliseconds (shortYear + (shortYear >= 70 ? 1900 : 2000), monthIndex (date[1]), date[0].getIntValue(), words[2]);
        }
    }

    // "Sun Nov  6 08:49:37 1994"
    if (words.size() == 5 && isNumber (words[2], 1, 2) && isNumber (words[4], 4, 4))
        return utcMilliseconds (words[4].getIntValue(), monthIndex (words[1]), words[2].getIntValue(), words[3]);

    return -1;
}
} // namespace

namespace vlm
{
juce::int64 retryAfterMs (const juce::String& value, juce::Time now)
{
    const auto text = value.trim();
    if (text.isEmpty())
        return -1;

    // Seconds, as many digits as a server cares to send: far beyond any cap the caller sets.
    if (text.containsOnly ("0123456789"))
        return text.length() > 9 ? juce::int64 (999999999) * 1000 : text.getLargeIntValue() * 1000;

    const auto at = parseHttpDate (text);
    if (at < 0)
        return -1;
    return juce::jmax (juce::int64 (0), at - now.toMilliseconds());
}
} // namespace vlm
