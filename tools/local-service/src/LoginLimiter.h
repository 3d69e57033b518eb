#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace vlm
{

/** Counts login attempts per address in a sliding window. Kept in memory: a restart
    forgets it, which is acceptable for a local service. */
class LoginLimiter
{
public:
    LoginLimiter (int maxFailures, int64_t windowMs);

    /** Takes one attempt from the address's allowance, before its password is checked, so
        that parallel attempts cannot all pass before the first failure is counted. False,
        and nothing taken, when the allowance within the window is used up. */
    bool tryCharge (const std::string& email, int64_t nowMs);

    /** Seconds until the oldest counted attempt leaves the window (at least 1). */
    int64_t retryAfterSeconds (const std::string& email, int64_t nowMs);

    /** Forgets the address's attempts: a right password clears the failures before it. */
    void reset (const std::string& email);

private:
    void prune (std::deque<int64_t>& times, int64_t nowMs) const;

    const int maxFailures;
    const int64_t windowMs;
    std::mutex lock;
    std::map<std::string, std::deque<int64_t>> attempts;
};

} // namespace vlm
