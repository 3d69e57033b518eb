/*
 * Keeps a queue of attempt times per address, oldest first, and counts those still inside the
 * window. All public calls share one mutex, and the caller supplies the clock.
 */
#include "LoginLimiter.h"

#include <algorithm>

namespace vlm
{

LoginLimiter::LoginLimiter (int maxFailures_, int64_t windowMs_)
    : maxFailures (maxFailures_), windowMs (windowMs_)
{
}

void LoginLimiter::prune (std::deque<int64_t>& times, int64_t nowMs) const
{
    // Stops at the first time still inside, which relies on ascending order. With a window of
    // 300000 and now at 1000000, times up to 700000 go.
    while (! times.empty() && times.front() <= nowMs - windowMs)
        times.pop_front();
}

bool LoginLimiter::tryCharge (const std::string& email, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard (lock);

    // Bound memory: drop stale entries before the map grows large.
    if (attempts.size() > 10000)
    {
        for (auto it = attempts.begin(); it != attempts.end();)
        {
            prune (it->second, nowMs);
            it = it->second.empty() ? attempts.erase (it) : std::next (it);
        }
    }

    auto& times = attempts[email];
    prune (times, nowMs);
    // A refused attempt is not recorded, so retrying does not lengthen the wait.
    if (static_cast<int> (times.size()) >= maxFailures)
        return false;
    times.push_back (nowMs);
    return true;
}

int64_t LoginLimiter::retryAfterSeconds (const std::string& email, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard (lock);
    auto found = attempts.find (email);
    if (found == attempts.end() || found->second.empty())
        return 1;
    const int64_t waitMs = found->second.front() + windowMs - nowMs;
    // Rounds up: 1200 ms gives 2 seconds.
    return std::max<int64_t> (1, (waitMs + 999) / 1000);
}

void LoginLimiter::reset (const std::string& email)
{
    std::lock_guard<std::mutex> guard (lock);
    attempts.erase (email);
}

} // namespace vlm
