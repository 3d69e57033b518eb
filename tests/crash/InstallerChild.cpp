// A separate process that runs one installer operation over the test folders, so that tests
// can kill it anywhere (with the crash shim preloaded) or run several at once.
//
//   vlm_installer_child ROOT install ID VERSION PACKAGE PATH:KEY...
//   vlm_installer_child ROOT download ID VERSION ADDRESS SIZE SHA256 PATH:KEY...
//   vlm_installer_child ROOT download-sized ID VERSION ADDRESS SIZE INSTALLED_SIZE SHA256 PATH:KEY...
//   vlm_installer_child ROOT patch ID VERSION ADDRESS SIZE SHA256 MANIFEST_URL MANIFEST_SIZE MANIFEST_SHA256 PATH:KEY...
//   vlm_installer_child ROOT uninstall ID
//   vlm_installer_child ROOT recover
//
// Exits 0 when the operation succeeded, 1 with the message on standard error otherwise; a
// patch that ended as a whole install counts as a failure, so that its runs stay patches.

#include "installer/Installer.h"
#include "installer/Sha256.h"
#include "support/SandboxPaths.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;

    const juce::File root (juce::String::fromUTF8 (argv[1]));
    const juce::String command (argv[2]);

    // Administrator steps run the script directly: the tests run as root or need none.
    const Installer installer (sandboxPaths (root), [] (const AdminOperations& operations, const juce::String&) {
        juce::ChildProcess sh;
        const bool done = sh.start (juce::StringArray { "/bin/sh", "-c", operations.toScript() }) && sh.waitForProcessToFinish (60000) && sh.getExitCode() == 0;
        return done ? AdminOutcome::done : AdminOutcome::failed;
    });

    const auto itemsFrom = [argc, argv] (int first) {
        juce::Array<Installer::Item> items;
        for (int i = first; i < argc; ++i)
        {
            const juce::String item (juce::String::fromUTF8 (argv[i]));
            items.add ({ item.upToLastOccurrenceOf (":", false, false), item.fromLastOccurrenceOf (":", false, false) });
        }
        return items;
    };

    juce::String outcome;

    if (command == "install" && argc >= 6)
    {
        const juce::File package (juce::String::fromUTF8 (argv[5]));
        outcome = installer.installFromFile (argv[3], argv[4], package, vlm::sha256OfFile (package), itemsFrom (6), [] (double, const juce::String&) {});
    }
    else if (command == "download" && argc >= 8)
    {
        const std::atomic<bool> never { false };
        outcome = installer.install (
            argv[3], argv[4], argv[5], juce::String (argv[6]).getLargeIntValue(), argv[7], itemsFrom (8), [] (double, const juce::String&) {}, never);
    }
    else if (command == "download-sized" && argc >= 9)
    {
        const std::atomic<bool> never { false };
        outcome = installer.install (
            argv[3],
            argv[4],
            argv[5],
            juce::String (argv[6]).getLargeIntValue(),
            argv[8],
            itemsFrom (9),
            [] (double, const juce::String&) {},
            never,
            juce::String (argv[7]).getLargeIntValue());
    }
    else if (command == "patch" && argc >= 12)
    {
        AnnouncedManifest manifest;
        manifest.url = argv[8];
        manifest.size = juce::String (argv[9]).getLargeIntValue();
        manifest.sha256 = argv[10];

        const std::atomic<bool> never { false };
        InstallPatch patch;
        outcome = installer.install (
            argv[3], argv[4], argv[5], juce::String (argv[6]).getLargeIntValue(), argv[7], itemsFrom (11), [] (double, const juce::String&) {}, never, 0, nullptr, nullptr, manifest, &patch);
        if (outcome.isEmpty() && ! patch.patched)
            outcome = "installed whole, not patched";
    }
    else if (command == "uninstall" && argc >= 4)
    {
        outcome = installer.uninstall (argv[3]);
    }
    else if (command == "recover")
    {
        outcome = installer.recoverInterrupted() ? juce::String() : juce::String ("not everything could be settled");
    }
    else
    {
        return 2;
    }

    if (outcome.isNotEmpty())
        std::cerr << outcome.toStdString() << std::endl;
    return outcome.isEmpty() ? 0 : 1;
}
