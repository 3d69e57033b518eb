// Installs one package from an address into folders below a scratch folder, as the hub's
// install task does (download, SHA-256, unpack, place, record), and exits: the hub's side of
// the download benchmarks.
//
//   vlm_install_once [--destinations ROOT] SCRATCH URL SHA256 SIZE ITEM:KEY...
//
// The downloads and the registry live in SCRATCH; the destination folders (vst3, apps,
// reaktor) too, unless ROOT names another place for them, such as another file system.

#include "installer/Installer.h"

#include <iostream>

int main (int argc, char** argv)
{
    int first = 1;
    juce::File destinations;

    if (argc > 2 && juce::String (argv[1]) == "--destinations")
    {
        destinations = juce::File (juce::String::fromUTF8 (argv[2]));
        first = 3;
    }

    if (argc - first < 5)
    {
        std::cerr << "usage: vlm_install_once [--destinations ROOT] SCRATCH URL SHA256 SIZE ITEM:KEY..." << std::endl;
        return 2;
    }

    const juce::File scratch (juce::String::fromUTF8 (argv[first]));
    if (destinations == juce::File())
        destinations = scratch;

    Installer::Paths paths;
    paths.vst3 = destinations.getChildFile ("vst3");
    paths.apps = destinations.getChildFile ("apps");
    paths.reaktor = destinations.getChildFile ("reaktor");
    paths.downloads = scratch.getChildFile ("downloads");
    paths.registry = scratch.getChildFile ("support/installed.json");

    juce::Array<Installer::Item> items;
    for (int i = first + 4; i < argc; ++i)
    {
        const juce::String item (juce::String::fromUTF8 (argv[i]));
        items.add ({ item.upToLastOccurrenceOf (":", false, false), item.fromLastOccurrenceOf (":", false, false) });
    }

    const Installer installer (paths);
    const std::atomic<bool> never { false };
    const auto outcome = installer.install (
        "bench",
        "1.0",
        juce::String (argv[first + 1]),
        juce::String (argv[first + 3]).getLargeIntValue(),
        argv[first + 2],
        items,
        [] (double, const juce::String&) {},
        never);

    if (outcome.isNotEmpty())
        std::cerr << outcome.toStdString() << std::endl;
    return outcome.isEmpty() ? 0 : 1;
}
