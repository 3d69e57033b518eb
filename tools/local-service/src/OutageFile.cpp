/*
 * Turns the first line of a file into a plan for refusing requests and words that plan's
 * Retry-After header. read opens the file afresh on each call and keeps nothing, so creating,
 * editing or deleting it takes effect at the next call. parse starts from the defaults and
 * consumes words from left to right.
 */
#include "OutageFile.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace vlm
{

namespace
{
    // Digits only, so signs are refused; at most 12 of them, which keeps strtoll from overflowing
    // without an errno check.
    bool wholeNumber (const std::string& word, int64_t lo, int64_t hi, int64_t& out)
    {
        if (word.empty() || word.find_first_not_of ("0123456789") != std::string::npos || word.size() > 12)
            return false;
        const auto value = std::strtoll (word.c_str(), nullptr, 10);
        if (value < lo || value > hi)
            return false;
        out = value;
        return true;
    }
} // namespace

std::optional<OutageFile::Plan> OutageFile::read (const std::string& path)
{
    std::ifstream file (path);
    if (! file)
        return std::nullopt;
    std::string firstLine;
    std::getline (file, firstLine);
    return parse (firstLine);
}

OutageFile::Plan OutageFile::parse (const std::string& firstLine)
{
    std::istringstream words (firstLine);
    std::string word;
    Plan plan;

    // An empty file still means an outage, with every default in force.
    if (! (words >> word))
        return plan;
    if (word == "refresh" || word == "all")
    {
        plan.refreshOnly = word == "refresh";
        if (! (words >> word))
            return plan;
    }

    int64_t number = 0;
    if (wholeNumber (word, 400, 599, number))
    {
        plan.status = static_cast<int> (number);
        if (! (words >> word))
            return plan;
    }
    // Tries the same word again if it was no status: "60 date" keeps 503 and sets 60 seconds, sent
    // as a date.
    if (wholeNumber (word, 0, int64_t { 10 } * 366 * 24 * 3600, number))
    {
        plan.retryAfterSeconds = number;
        if (! (words >> word))
            return plan;
    }
    plan.retryAfterAsDate = word == "date";
    return plan;
}

std::string OutageFile::Plan::retryAfter (std::chrono::system_clock::time_point now) const
{
    if (! retryAfterAsDate)
        return std::to_string (retryAfterSeconds);
    return httpDate (now + std::chrono::seconds (retryAfterSeconds));
}

std::string OutageFile::httpDate (std::chrono::system_clock::time_point when)
{
    // Names written out here: strftime's would follow the locale.
    static const std::array<const char*, 7> days { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const std::array<const char*, 12> months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    const auto seconds = std::chrono::system_clock::to_time_t (when);
    // gmtime_r fills this local value, so concurrent calls share no buffer.
    std::tm utc {};
    gmtime_r (&seconds, &utc);
    std::array<char, 40> text {};
    std::snprintf (text.data(), text.size(), "%s, %02d %s %04d %02d:%02d:%02d GMT", days.at (static_cast<size_t> (utc.tm_wday)), utc.tm_mday, months.at (static_cast<size_t> (utc.tm_mon)), utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text.data();
}

} // namespace vlm
