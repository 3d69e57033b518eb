// A fleet of hubs through an outage of the service, in virtual time: how many requests reach
// the service per 10 seconds, how many hubs are back online how soon, and how many were
// signed out. Every hub plans its fetches with the hub's own RefreshPlan (the one behind the
// controller's timer), which draws its pauses through the hub's Backoff; what a fetch sends is
// modelled on the hub's requests: the catalogue, the renewal that a refused access token
// brings, the news.
//
//     vlm_bench_fleet [--hubs N] [--png FILE] [--seed N]
//
// See bench/README.md for what it prints and the goals it checks.

#include "hub/RefreshPlan.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <queue>
#include <vector>

namespace
{
constexpr juce::int64 second = 1000, minute = 60 * second, hour = 60 * minute, day = 24 * hour;
constexpr juce::int64 windowMs = 10 * second;
constexpr juce::int64 accessLifetimeMs = 15 * minute; // the service's default
constexpr juce::int64 sheddingRetryAfterMs = 120 * second;

// Every hub has started, spread over the first day, before the outage; an hour of steady load
// precedes it.
constexpr juce::int64 outageStart = day + hour;
constexpr juce::int64 sheddingStart = outageStart + hour; // answers again, with 503 and Retry-After
constexpr juce::int64 normalStart = sheddingStart + 5 * minute;
constexpr juce::int64 simulationEnd = normalStart + 30 * minute;

enum class Schedule
{
    lockstep, // the hub before the jitter: a 5xx renewal signed the person out
    jittered,
    jitteredIgnoringRetryAfter
};

enum class Answer
{
    none, // the service is down
    shedding, // 503 with Retry-After
    normal
};

enum class Request
{
    products,
    news,
    renewal,
    login
};

struct Scenario
{
    const char* name;
    bool renewalOnly; // the outage covers only the token renewal
};

struct Hub
{
    RefreshPlan plan;
    juce::int64 tokenIssued = 0;
    juce::int64 backAt = 0; // when it was online again after the outage; 0: not yet
    bool offline = false;
    bool renewalOwed = false;
    bool signedOut = false; // waits for the person to sign in again
    bool wentOffline = false; // during the outage
};

struct Outcome
{
    std::vector<int> requestsPerWindow; // from the outage's start to the simulation's end
    double steadyPerWindow = 0;
    int busiestAfterReturn = 0;
    juce::int64 backWithin99Ms = -1; // after the normal answers, for the hubs that went offline
    int signedOut = 0;
    int signIns = 0;
};

class Fleet
{
public:
    Fleet (int hubCount, Schedule scheduleToUse, Scenario scenarioToUse, juce::int64 seed)
        : schedule (scheduleToUse),
          scenario (scenarioToUse),
          jitter (seed),
          windows (static_cast<size_t> (simulationEnd / windowMs + 1), 0)
    {
        auto rules = schedule == Schedule::lockstep ? RefreshPlan::lockstep() : RefreshPlan::Rules();
        if (schedule == Schedule::jitteredIgnoringRetryAfter)
            rules.retries.honoursRetryAfter = false;

        hubs.reserve (static_cast<size_t> (hubCount));
        for (int i = 0; i < hubCount; ++i)
        {
            hubs.push_back ({ RefreshPlan (rules) });
            start (i, jitter.upTo (day - 1));
        }
    }

    Outcome run()
    {
        while (! due.empty() && due.top().first < simulationEnd)
        {
            const auto [time, index] = due.top();
            due.pop();
            auto& hub = hubs[static_cast<size_t> (index)];
            if (hub.signedOut)
                signIn (index, time);
            else
                fetch (index, time);
        }
        return summary();
    }

private:
    using Event = std::pair<juce::int64, int>;

    const Schedule schedule;
    const Scenario scenario;
    Jitter jitter;
    std::vector<Hub> hubs;
    std::priority_queue<Event, std::vector<Event>, std::greater<>> due;
    std::vector<int> windows;
    int signOuts = 0, signIns = 0;

    Answer send (Request request, juce::int64 time)
    {
        const bool covered = ! scenario.renewalOnly || request == Request::renewal;
        if (covered && time >= outageStart && time < sheddingStart)
            return Answer::none; // nothing reaches the service

        ++windows[static_cast<size_t> (time / windowMs)];
        return covered && time >= sheddingStart && time < normalStart ? Answer::shedding : Answer::normal;
    }

    void plan (int index, juce::int64 time)
    {
        const auto next = hubs[static_cast<size_t> (index)].plan.nextDue();
        due.push ({ juce::jmax (next, time + 1), index });
    }

    /** A start resumes the stored session, then fetches (the catalogue and the news). */
    void start (int index, juce::int64 time)
    {
        auto& hub = hubs[static_cast<size_t> (index)];
        send (Request::renewal, time);
        send (Request::products, time);
        send (Request::news, time);
        hub.tokenIssued = time;
        hub.plan.restart();
        hub.plan.answered (time, jitter);
        plan (index, time);
    }

    void failed (int index, juce::int64 time, Answer answer)
    {
        auto& hub = hubs[static_cast<size_t> (index)];
        hub.offline = true;
        hub.wentOffline = hub.wentOffline || time >= outageStart;
        hub.plan.failed (time, jitter, answer == Answer::shedding ? sheddingRetryAfterMs : -1);
        plan (index, time);
    }

    void answered (int index, juce::int64 time)
    {
        auto& hub = hubs[static_cast<size_t> (index)];
        if (hub.offline && hub.wentOffline && hub.backAt == 0)
            hub.backAt = time;
        hub.offline = false;
        hub.plan.answered (time, jitter);
        plan (index, time);
    }

    void fetch (int index, juce::int64 time)
    {
        auto& hub = hubs[static_cast<size_t> (index)];
        const bool expired = time - hub.tokenIssued >= accessLifetimeMs;

        // Offline with a renewal owed, the jittered hub asks with the renewal alone.
        if (schedule != Schedule::lockstep && hub.offline && (hub.renewalOwed || expired))
        {
            if (renew (index, time))
            {
                hub.plan.restart();
                answered (index, time);
            }
            return;
        }

        const auto products = send (Request::products, time);
        if (products != Answer::normal)
        {
            failed (index, time, products);
            return;
        }

        // Refused for its expired access token: renewed, then asked again.
        if (expired)
        {
            if (! renew (index, time))
                return;
            send (Request::products, time);
        }

        send (Request::news, time);
        answered (index, time);
    }

    /** Sends the renewal; true when it worked. A failure plans the next try, or, before the
        jitter, signed the person out when the service answered 503. */
    bool renew (int index, juce::int64 time)
    {
        auto& hub = hubs[static_cast<size_t> (index)];
        const auto renewal = send (Request::renewal, time);
        if (renewal == Answer::normal)
        {
            hub.renewalOwed = false;
            hub.tokenIssued = time;
            return true;
        }
        if (renewal == Answer::shedding && schedule == Schedule::lockstep)
        {
            signOut (index, time);
            return false;
        }
        hub.renewalOwed = true;
        failed (index, time, renewal);
        return false;
    }

    /** The session ended and the stored token is gone: the person signs in again by hand,
        within a quarter of an hour of seeing the form. */
    void signOut (int index, juce::int64 time)
    {
        auto& hub = hubs[static_cast<size_t> (index)];
        hub.signedOut = true;
        hub.offline = true;
        ++signOuts;
        due.push ({ time + 1 + jitter.upTo (15 * minute), index });
    }

    void signIn (int index, juce::int64 time)
    {
        auto& hub = hubs[static_cast<size_t> (index)];
        ++signIns;
        if (send (Request::login, time) != Answer::normal)
        {
            due.push ({ time + 1 + jitter.upTo (15 * minute), index });
            return;
        }
        hub.signedOut = false;
        hub.tokenIssued = time;
        send (Request::products, time);
        send (Request::news, time);
        hub.plan.restart();
        answered (index, time);
    }

    Outcome summary() const
    {
        Outcome outcome;
        const auto windowAt = [] (juce::int64 time) { return static_cast<size_t> (time / windowMs); };

        double steady = 0;
        for (auto w = windowAt (outageStart - hour); w < windowAt (outageStart); ++w)
            steady += windows[w];
        outcome.steadyPerWindow = steady / static_cast<double> (windowAt (outageStart) - windowAt (outageStart - hour));

        outcome.requestsPerWindow.assign (windows.begin() + static_cast<long> (windowAt (outageStart)), windows.begin() + static_cast<long> (windowAt (simulationEnd)));
        outcome.busiestAfterReturn = *std::max_element (windows.begin() + static_cast<long> (windowAt (normalStart)), windows.begin() + static_cast<long> (windowAt (simulationEnd)));

        std::vector<juce::int64> back;
        for (const auto& hub : hubs)
            if (hub.wentOffline)
                back.push_back (hub.backAt > 0 ? hub.backAt - normalStart : simulationEnd);
        if (! back.empty())
        {
            std::sort (back.begin(), back.end());
            outcome.backWithin99Ms = back[static_cast<size_t> (static_cast<double> (back.size() - 1) * 0.99)];
        }

        outcome.signedOut = signOuts;
        outcome.signIns = signIns;
        return outcome;
    }
};

const char* nameOf (Schedule schedule)
{
    switch (schedule)
    {
        case Schedule::lockstep:
            return "before (lock-step)";
        case Schedule::jittered:
            return "jittered";
        case Schedule::jitteredIgnoringRetryAfter:
            return "jittered, no Retry-After";
    }
    return "";
}

void drawCurves (const juce::File& file, const std::vector<Outcome>& outcomes, const Schedule* schedules)
{
    constexpr int width = 1400, height = 700, left = 90, right = 30, top = 40, bottom = 60;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    int highest = 1;
    for (const auto& o : outcomes)
        highest = juce::jmax (highest, *std::max_element (o.requestsPerWindow.begin(), o.requestsPerWindow.end()));

    const auto windowsShown = static_cast<float> (outcomes.front().requestsPerWindow.size());
    const auto x = [&] (float w) { return static_cast<float> (left) + w / windowsShown * static_cast<float> (width - left - right); };
    const auto y = [&] (double r) { return static_cast<float> (height - bottom) - static_cast<float> (r / highest) * static_cast<float> (height - top - bottom); };

    // The phases of the outage, shaded.
    const auto phaseX = [&] (juce::int64 time) { return x (static_cast<float> ((time - outageStart) / windowMs)); };
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (phaseX (outageStart), static_cast<float> (top), phaseX (sheddingStart), static_cast<float> (height - bottom)));
    g.setColour (juce::Colour (0xfffff0d8));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (phaseX (sheddingStart), static_cast<float> (top), phaseX (normalStart), static_cast<float> (height - bottom)));

    // The steady load and three times it.
    const auto steady = outcomes.front().steadyPerWindow;
    g.setColour (juce::Colours::grey);
    for (const double level : { steady, 3 * steady })
        g.drawHorizontalLine (juce::roundToInt (y (level)), static_cast<float> (left), static_cast<float> (width - right));

    const juce::Colour colours[] = { juce::Colour (0xffc0392b), juce::Colour (0xff2471a3), juce::Colour (0xff28a745) };
    g.setFont (15.0f);
    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        juce::Path curve;
        const auto& counts = outcomes[i].requestsPerWindow;
        curve.startNewSubPath (x (0), y (counts[0]));
        for (size_t w = 1; w < counts.size(); ++w)
            curve.lineTo (x (static_cast<float> (w)), y (counts[w]));
        g.setColour (colours[i]);
        g.strokePath (curve, juce::PathStrokeType (1.5f));
        g.drawText (nameOf (schedules[i]), width - right - 260, top + 10 + static_cast<int> (i) * 20, 250, 20, juce::Justification::centredRight);
    }

    g.setColour (juce::Colours::black);
    g.drawText ("requests per 10 s; grey lines: steady load and 3 x it; shaded: down, then 503 + Retry-After", left, 8, width - left - right, 24, juce::Justification::centredLeft);
    for (int m = 0; m <= static_cast<int> ((simulationEnd - outageStart) / minute); m += 15)
        g.drawText (juce::String (m) + " min", juce::roundToInt (phaseX (outageStart + m * minute)) - 30, height - bottom + 8, 60, 20, juce::Justification::centred);
    g.drawText (juce::String (highest), 4, top - 10, left - 10, 20, juce::Justification::centredRight);

    juce::PNGImageFormat png;
    file.deleteFile();
    if (auto out = file.createOutputStream(); out == nullptr || ! png.writeImageToStream (image, *out))
        std::printf ("could not write %s\n", file.getFullPathName().toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    int hubCount = 1000000;
    juce::int64 seed = 20270103;
    auto png = juce::File::getCurrentWorkingDirectory().getChildFile ("fleet.png");
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--hubs")
            hubCount = juce::jmax (1000, value.getIntValue());
        else if (option == "--seed")
            seed = value.getLargeIntValue();
        else if (option == "--png")
            png = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    }

    const Schedule schedules[] = { Schedule::lockstep, Schedule::jittered, Schedule::jitteredIgnoringRetryAfter };
    const Scenario scenarios[] = { { "the whole service down", false }, { "the token renewal down", true } };

    bool goalsMet = true;
    for (const auto& scenario : scenarios)
    {
        std::vector<Outcome> outcomes;
        for (const auto schedule : schedules)
            outcomes.push_back (Fleet (hubCount, schedule, scenario, seed).run());

        std::printf ("\n== %d hubs, %s for 60 min, then 503 + Retry-After: 120 for 5 min, then normal ==\n", hubCount, scenario.name);
        if (! scenario.renewalOnly)
        {
            std::printf ("minute  %20s %20s %26s\n", nameOf (schedules[0]), nameOf (schedules[1]), nameOf (schedules[2]));
            for (size_t w = 0; w < outcomes[0].requestsPerWindow.size(); ++w)
                std::printf ("%6.2f  %20d %20d %26d\n", static_cast<double> (w) / 6.0, outcomes[0].requestsPerWindow[w], outcomes[1].requestsPerWindow[w], outcomes[2].requestsPerWindow[w]);
            drawCurves (png, outcomes, schedules);
            std::printf ("curves: %s\n", png.getFullPathName().toRawUTF8());
        }

        for (size_t i = 0; i < outcomes.size(); ++i)
        {
            const auto& o = outcomes[i];
            std::printf ("%-26s steady %.0f per 10 s; busiest after the return %d (%.2f x steady); 99 %% back online %.1f min after the normal answers; signed out %d; sign-in requests %d\n",
                         nameOf (schedules[i]),
                         o.steadyPerWindow,
                         o.busiestAfterReturn,
                         o.busiestAfterReturn / o.steadyPerWindow,
                         static_cast<double> (o.backWithin99Ms) / minute,
                         o.signedOut,
                         o.signIns);
        }

        // The goals, for the jittered schedule.
        const auto& jittered = outcomes[1];
        const bool met = jittered.busiestAfterReturn <= 3 * jittered.steadyPerWindow && jittered.backWithin99Ms >= 0
                         && jittered.backWithin99Ms <= 10 * minute && jittered.signedOut == 0 && jittered.signIns == 0;
        std::printf ("goals (busiest <= 3 x steady, 99 %% back within 10 min, none signed out, no sign-in): %s\n", met ? "met" : "NOT MET");
        goalsMet = goalsMet && met;
    }
    return goalsMet ? 0 : 1;
}
