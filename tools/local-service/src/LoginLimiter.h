#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace vlm
{

/** Counts failed logins per address in a sliding window. Kept in memory: a restart
    forgets it, which is acceptable for a local service. */
class LoginLimiter
{
public:
    LoginLimiter (int maxFailures, int64_t windowMs);

    /** True when the address has used up its failures within the window. */
    bool blocked (const std::string& email, int64_t nowMs);

    /** Seconds until the oldest counted failure leaves the window (at least 1). */
    int64_t retryAfterSeconds (const std::string& email, int64_t nowMs);

    void recordFailure (const std::string& email, int64_t nowMs);
    void reset (const std::string& email);

private:
    void prune (std::deque<int64_t>& times, int64_t nowMs) const;

    const int maxFailures;
    const int64_t windowMs;
    std::mutex lock;
    std::map<std::string, std::deque<int64_t>> failures;
};

} // namespace vlm
