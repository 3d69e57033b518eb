// What the free-space check costs an install: SpaceCheck::check over the work folder and the
// three destination folders, against the bare statvfs calls of the same folders side by side.
//
//     vlm_bench_space_check FOLDER [ROUNDS]
//
// FOLDER holds the work folder and the destinations (made below it); see bench/README.md.

#include "installer/SpaceCheck.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
double percentile (std::vector<double> values, double share)
{
    std::sort (values.begin(), values.end());
    return values[static_cast<size_t> (share * static_cast<double> (values.size() - 1))];
}

double elapsedMs (const std::function<void()>& work)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - started;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::printf ("usage: vlm_bench_space_check FOLDER [ROUNDS]\n");
        return 2;
    }

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto rounds = argc > 2 ? juce::jmax (10, juce::String (argv[2]).getIntValue()) : 2000;
    const auto work = root.getChildFile ("downloads");
    const juce::Array<juce::File> destinations { root.getChildFile ("vst3"), root.getChildFile ("apps"), root.getChildFile ("reaktor") };
    for (const auto& folder : { work, destinations[0], destinations[1], destinations[2] })
        folder.createDirectory();

    const SpaceCheck check;
    std::vector<double> checks, bare;
    for (int i = 0; i < rounds; ++i)
    {
        // Side by side, in turn, so that neither always meets a warm cache.
        checks.push_back (elapsedMs ([&] { check.check (work, destinations, 1000, 1000); }));
        bare.push_back (elapsedMs ([&] {
            for (const auto& folder : { work, destinations[0], destinations[1], destinations[2] })
            {
                struct statvfs info
                {
                };
                ::statvfs (folder.getFullPathName().toRawUTF8(), &info);
            }
        }));
    }

    const auto median = percentile (checks, 0.5), bareMedian = percentile (bare, 0.5);
    std::printf ("space check    median %.4f ms [p10 %.4f, p90 %.4f]\n", median, percentile (checks, 0.1), percentile (checks, 0.9));
    std::printf ("bare statvfs   median %.4f ms [p10 %.4f, p90 %.4f] (4 folders)\n", bareMedian, percentile (bare, 0.1), percentile (bare, 0.9));
    std::printf ("ratio %.2f; goal: the check 2 ms or less per install\n", median / juce::jmax (1.0e-9, bareMedian));
    return median <= 2.0 ? 0 : 1;
}
