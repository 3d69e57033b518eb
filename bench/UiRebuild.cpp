// The interface's 4 Hz refresh, headless: one MainComponent signed in on a catalogue of N
// products with none or all of them installed, timed over many rebuild() calls (what every
// broadcast costs when nothing changed), then rebuild() plus a paint of the whole window.
//
//   vlm_bench_ui SCRATCH [ROUNDS]
//
// SCRATCH becomes the home folder: nothing of the user's own is read or written.

#include "ui/MainComponent.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace
{
// Builds products with ids bench-0 upward, the same ids recordAll() uses as registry keys, so the
// two must stay in step. Number 7 has version 1.0.0 (7 % 7 is 0) and category reaktor (7 % 4 is
// 3).
juce::var catalogue (int count)
{
    juce::Array<juce::var> products;

    for (int i = 0; i < count; ++i)
    {
        auto* p = new juce::DynamicObject();
        p->setProperty ("id", "bench-" + juce::String (i));
        p->setProperty ("name", "Bench " + juce::String (i));
        p->setProperty ("tagline", "A product of the benchmark");
        p->setProperty ("version", "1.0." + juce::String (i % 7));
        p->setProperty ("category", i % 4 == 3 ? "reaktor" : "plugin");
        p->setProperty ("platforms", juce::Array<juce::var> { "mac", "linux" });
        products.add (juce::var (p));
    }

    return products;
}

// Records the first count products as installed by writing the registry alone: nothing is created
// at the recorded paths. Each entry says version 1.0.0, which equals the catalogue's version only
// where i is a multiple of 7, so the run mixes equal and differing versions.
void recordAll (const Installer& installer, int count, const juce::File& scratch)
{
    auto registry = juce::var (new juce::DynamicObject());

    for (int i = 0; i < count; ++i)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("version", "1.0.0");
        entry->setProperty ("paths", juce::Array<juce::var> { scratch.getChildFile ("placed/" + juce::String (i)).getFullPathName() });
        registry.getDynamicObject()->setProperty ("bench-" + juce::String (i), juce::var (entry));
    }

    installer.writeRegistry (registry);
}

struct Spread
{
    double median, low, high; // milliseconds; low and high are the 10th and 90th percentiles
};

// Needs at least one round, since the percentiles index the sorted samples directly. With 300
// rounds they are samples 150, 30 and 270; with 10 they are 5, 1 and 9.
template <typename Work>
Spread measure (int rounds, Work&& work)
{
    std::vector<double> ms;

    for (int i = 0; i < rounds; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        // The clock is read before push_back() runs, so growing the vector is not part of the
        // sample.
        ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    std::sort (ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms[ms.size() / 10], ms[ms.size() * 9 / 10] };
}

Installer::Paths pathsBelow (const juce::File& root)
{
    Installer::Paths p;
    p.vst3 = root.getChildFile ("system/vst3");
    p.apps = root.getChildFile ("system/opt/Velmora");
    p.reaktor = root.getChildFile ("documents/Ensembles");
    p.downloads = root.getChildFile ("cache/Downloads");
    p.registry = root.getChildFile ("support/installed.json");
    return p;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vlm_bench_ui SCRATCH [ROUNDS]" << std::endl;
        return 2;
    }

    const juce::File scratch (juce::String::fromUTF8 (argv[1]));
    // Text that is no number reads as 0 and is raised to 10, which also keeps measure() from
    // indexing an empty vector.
    const auto rounds = argc > 2 ? std::max (10, std::atoi (argv[2])) : 300;
    scratch.getChildFile ("home").createDirectory();

    // Before JUCE looks: the hub's own files go below the scratch folder, and no service answers.
    ::setenv ("HOME", scratch.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::setenv ("VLM_API", "http://127.0.0.1:9", 1);

    // Declared ahead of every component, so that JUCE is shut down only after the last of them is
    // destroyed.
    const juce::ScopedJuceInitialiser_GUI gui;

    std::cout << "products  installed  rebuild() median [p10, p90] ms  rebuild()+paint median [p10, p90] ms" << std::endl;

    for (const int count : { 200, 1000 })
    {
        for (const bool installed : { false, true })
        {
            const auto root = scratch.getChildFile ("run-" + juce::String (count) + (installed ? "-all" : "-none"));
            // An earlier run's registry would otherwise make the "none" case start with products
            // installed.
            root.deleteRecursively();
            const auto paths = pathsBelow (root);

            MainComponent main { Installer (paths) };
            auto& controller = main.getController();

            // The registry has to be written before reloadInstalled(), or the controller would
            // start from an empty one.
            if (installed)
                recordAll (controller.getInstaller(), count, root);

            controller.reloadInstalled();
            controller.adopt (catalogue (count));
            controller.signedIn = true;
            // The first rebuild after the catalogue arrives is left untimed, so the samples below
            // cover only calls between which nothing changed.
            main.rebuild();

            const auto tick = measure (rounds, [&] { main.rebuild(); });

            juce::Image canvas (juce::Image::RGB, main.getWidth(), main.getHeight(), false);
            // Painting gets a tenth of the rounds, but at least 10: 300 rounds give 30 paints, 50
            // give 10. The Graphics object is made anew in each round, so its cost is included.
            const auto painted = measure (std::max (10, rounds / 10), [&] {
                main.rebuild();
                juce::Graphics g (canvas);
                main.paintEntireComponent (g, false);
            });

            std::cout << juce::String (count).paddedLeft (' ', 8) << "  " << (installed ? "all " : "none") << "       "
                      << juce::String (tick.median, 3) << " [" << juce::String (tick.low, 3) << ", " << juce::String (tick.high, 3) << "]"
                      << "                 " << juce::String (painted.median, 2) << " [" << juce::String (painted.low, 2) << ", "
                      << juce::String (painted.high, 2) << "]" << std::endl;
        }
    }

    return 0;
}
