// Installs one package from an address into folders below a scratch folder, as the hub's
// install task does (download, SHA-256, unpack, place, record), and exits: the hub's side of
// the download benchmark.
//
//   vlm_install_once SCRATCH URL SHA256 SIZE ITEM:KEY...

#include "installer/Installer.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        std::cerr << "usage: vlm_install_once SCRATCH URL SHA256 SIZE ITEM:KEY..." << std::endl;
        return 2;
    }

    const juce::File scratch (juce::String::fromUTF8 (argv[1]));
    Installer::Paths paths;
    paths.vst3 = scratch.getChildFile ("vst3");
    paths.apps = scratch.getChildFile ("apps");
    paths.reaktor = scratch.getChildFile ("reaktor");
    paths.downloads = scratch.getChildFile ("downloads");
    paths.registry = scratch.getChildFile ("support/installed.json");

    juce::Array<Installer::Item> items;
    for (int i = 5; i < argc; ++i)
    {
        const juce::String item (juce::String::fromUTF8 (argv[i]));
        items.add ({ item.upToLastOccurrenceOf (":", false, false), item.fromLastOccurrenceOf (":", false, false) });
    }

    const Installer installer (paths);
    const std::atomic<bool> never { false };
    const auto outcome = installer.install (
        "bench", "1.0", juce::String (argv[2]), juce::String (argv[4]).getLargeIntValue(), argv[3], items, [] (double, const juce::String&) {}, never);

    if (outcome.isNotEmpty())
        std::cerr << outcome.toStdString() << std::endl;
    return outcome.isEmpty() ? 0 : 1;
}
