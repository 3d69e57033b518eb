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
    while (! times.empty() && times.front() <= nowMs - windowMs)
        times.pop_front();
}

bool LoginLimiter::blocked (const std::string& email, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard (lock);
    auto found = failures.find (email);
    if (found == failures.end())
        return false;
    prune (found->second, nowMs);
    if (found->second.empty())
    {
        failures.erase (found);
        return false;
    }
    return static_cast<int> (found->second.size()) >= maxFailures;
}

int64_t LoginLimiter::retryAfterSeconds (const std::string& email, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard (lock);
    auto found = failures.find (email);
    if (found == failures.end() || found->second.empty())
        return 1;
    const int64_t waitMs = found->second.front() + windowMs - nowMs;
    return std::max<int64_t> (1, (waitMs + 999) / 1000);
}

void LoginLimiter::recordFailure (const std::string& email, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard (lock);

    // Bound memory: drop stale entries before the map grows large.
    if (failures.size() > 10000)
    {
        for (auto it = failures.begin(); it != failures.end();)
        {
            prune (it->second, nowMs);
            it = it->second.empty() ? failures.erase (it) : std::next (it);
        }
    }

    auto& times = failures[email];
    prune (times, nowMs);
    times.push_back (nowMs);
    while (static_cast<int> (times.size()) > maxFailures)
        times.pop_front();
}

void LoginLimiter::reset (const std::string& email)
{
    std::lock_guard<std::mutex> guard (lock);
    failures.erase (email);
}

} // namespace vlm
