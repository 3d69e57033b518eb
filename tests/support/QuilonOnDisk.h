#pragma once

#include "installer/Installer.h"
#include "installer/PackageManifest.h"
#include "installer/Sha256.h"
#include "support/CrashSweep.h"
#include "support/PreloadedChild.h"
#include "support/SandboxPaths.h"
#include "support/ZipBuilder.h"

#include <string>
#include <vector>

//==============================================================================
/**
    A three-item product (a plug-in bundle with a link inside, an ensemble, an application
    folder) in the sandbox folders of a temporary root, for the tests that interrupt the
    installer child anywhere and check what recovery makes of it: a starting state kept aside
    to start every run from, the arguments of each operation, and the test of the end state.
*/
class QuilonOnDisk
{
public:
    explicit QuilonOnDisk (const juce::File& rootToUse) : root (rootToUse) { productPackage ("2.0.0").writeTo (packageV2); }

    /** Version 1.0.0 installed, or nothing, kept as the state every run starts from. */
    bool keepStart (bool withVersion1)
    {
        if (withVersion1)
        {
            const Installer installer (paths);
            const auto v1 = productPackage ("1.0.0").writeTo (root.getChildFile ("v1.zip"));
            if (installer.installFromFile ("quilon", "1.0.0", v1, vlm::sha256OfFile (v1), items(), [] (double, const juce::String&) {}).isNotEmpty())
                return false;
        }
        else if (! work.createDirectory())
        {
            return false;
        }
        return runToSuccess ({ "rm", "-rf", pristine.getFullPathName() }) && runToSuccess ({ "cp", "-a", work.getFullPathName(), pristine.getFullPathName() });
    }

    /** Back to the kept starting state. */
    bool restore() const { return work.deleteRecursively() && runToSuccess ({ "cp", "-a", pristine.getFullPathName(), work.getFullPathName() }); }

    juce::StringArray installArguments() const
    {
        juce::StringArray a { work.getFullPathName(), "install", "quilon", "2.0.0", packageV2.getFullPathName() };
        a.addArray (juce::StringArray { "Quilon.vst3:vst3", "Quilon.ens:reaktor", "Quilon Editor:app" });
        return a;
    }

    juce::StringArray uninstallArguments() const { return { work.getFullPathName(), "uninstall", "quilon" }; }
    juce::StringArray recoverArguments() const { return { work.getFullPathName(), "recover" }; }

    /** Runs the installer child with the crash shim, killed just before its N-th change (0:
        never), its count of changes written to countFile; the exit status as waitpid gives it.
        More variables for the shim ("NAME=value") may be given. */
    int runKilledAt (const juce::StringArray& arguments, long crashAt, std::vector<std::string> more = {}) const
    {
        more.push_back ("VLM_CRASH_AT=" + std::to_string (crashAt));
        more.push_back ("VLM_CRASH_COUNT=" + countFile.getFullPathName().toStdString());
        return runPreloadedInstallerChild (arguments, VLM_CRASH_SHIM, more);
    }

    /** As runKilledAt, with every change and flush of the run listed in crashLog, afresh. */
    int runKilledAndLogged (const juce::StringArray& arguments, long crashAt) const
    {
        crashLog.deleteFile();
        return runKilledAt (arguments, crashAt, { "VLM_CRASH_LOG=" + crashLog.getFullPathName().toStdString() });
    }

    /** How many changes the whole operation makes from the starting state, counted by a run
        that is not killed; 0 when that run failed. */
    long changesOf (const juce::StringArray& arguments) const
    {
        countFile.deleteFile();
        if (! restore() || runKilledAt (arguments, 0) != 0)
            return 0;
        return countFile.loadFileAsString().getLargeIntValue();
    }

    /** Recovers in this process, then tells what is wrong with the end state: items that are
        not wholly the registry's version, or anything the operations made on their way. */
    juce::String wholeStateProblem() const
    {
        const Installer installer (paths);
        if (! installer.recoverInterrupted())
            return "recovery could not settle everything";

        juce::StringArray problems;
        const auto recorded = installer.installedVersion ("quilon");
        for (int i = 0; i < 3; ++i)
            if (versionOf (i) != recorded)
                problems.add ("item " + juce::String (i) + " holds \"" + versionOf (i) + "\", the registry says \"" + recorded + "\"");

        if (const auto wrong = manifestProblem (installer, recorded); wrong.isNotEmpty())
            problems.add (wrong);

        if (const auto left = leftovers(); ! left.isEmpty())
            problems.add ("left: " + left.joinIntoString (", "));
        return problems.joinIntoString ("; ");
    }

    juce::String installedVersion() const { return Installer (paths).installedVersion ("quilon"); }

    /** The kept manifest must be there exactly while a version is recorded, and describe
        every file of the items as they lie. */
    juce::String manifestProblem (const Installer& installer, const juce::String& recorded) const
    {
        const auto manifest = PackageManifest::fromVar (installer.keptManifest ("quilon"));
        if (recorded.isEmpty())
            return manifest.has_value() ? "a manifest is kept for a product the registry does not list" : juce::String();
        if (! manifest.has_value() || manifest->entries.size() != 6)
            return "the kept manifest does not list the six entries of version " + recorded;

        for (const auto& e : manifest->entries)
        {
            const auto top = e.path.upToFirstOccurrenceOf ("/", false, false);
            juce::File placed;
            for (int i = 0; i < 3; ++i)
                if (item (i).getFileName() == top)
                    placed = item (i).getParentDirectory().getChildFile (e.path);

            if (e.isLink() ? placed.getLinkedTarget().getFileName() != e.link : vlm::sha256OfFile (placed) != e.sha256)
                return "the kept manifest's " + e.path + " is not what lies there";
        }
        return {};
    }

    juce::File item (int index) const
    {
        switch (index)
        {
            case 0:
                return paths.vst3.getChildFile ("Quilon.vst3");
            case 1:
                return paths.reaktor.getChildFile ("Quilon.ens");
            default:
                return paths.apps.getChildFile ("Quilon Editor");
        }
    }

    /** The version an item wholly holds, "" when it is absent, "mixed" when it is neither. */
    juce::String versionOf (int index) const
    {
        const auto f = item (index);
        if (! f.exists())
            return {};

        juce::StringArray texts;
        if (index == 0)
            texts = { f.getChildFile ("Contents/x86_64-linux/Quilon.so").loadFileAsString().fromFirstOccurrenceOf ("so ", false, false),
                      f.getChildFile ("Contents/Resources/info.txt").loadFileAsString().fromFirstOccurrenceOf ("info ", false, false) };
        else if (index == 1)
            texts = { f.loadFileAsString().fromFirstOccurrenceOf ("ensemble ", false, false) };
        else
            texts = { f.getChildFile ("quilon-editor").loadFileAsString().fromFirstOccurrenceOf ("editor ", false, false),
                      f.getChildFile ("data/presets.txt").loadFileAsString().fromFirstOccurrenceOf ("presets ", false, false) };

        // The bundle's link must still be a link to its folder.
        if (index == 0 && f.getChildFile ("Contents/current").getLinkedTarget().getFileName() != "x86_64-linux")
            return "mixed";

        for (const auto& t : texts)
            if (t != texts[0] || t.isEmpty())
                return "mixed";
        return texts[0];
    }

    /** Whatever the operation made on its way: backups, copies, journals, unpacking folders. */
    juce::StringArray leftovers() const { return operationLeftovers (work, paths.downloads); }

    static juce::Array<Installer::Item> items()
    {
        juce::Array<Installer::Item> list;
        list.add ({ "Quilon.vst3", "vst3" });
        list.add ({ "Quilon.ens", "reaktor" });
        list.add ({ "Quilon Editor", "app" });
        return list;
    }

    static ZipBuilder productPackage (const juce::String& version)
    {
        return ZipBuilder()
            .file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "so " + version)
            .file ("Quilon.vst3/Contents/Resources/info.txt", "info " + version)
            .link ("Quilon.vst3/Contents/current", "x86_64-linux")
            .file ("Quilon.ens", "ensemble " + version)
            .file ("Quilon Editor/quilon-editor", "editor " + version)
            .file ("Quilon Editor/data/presets.txt", "presets " + version);
    }

    const juce::File root;
    const juce::File work = root.getChildFile ("work");
    const juce::File pristine = root.getChildFile ("pristine");
    const juce::File countFile = root.getChildFile ("changes");
    const juce::File crashLog = root.getChildFile ("changes.log");
    const juce::File packageV2 = root.getChildFile ("v2.zip");
    const Installer::Paths paths = sandboxPaths (work);
};
