#pragma once

#include "installer/Installer.h"
#include "installer/Sha256.h"
#include "support/ControllerFixture.h"
#include "support/PackageServer.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

/** Runs a script with /bin/sh, standing in for the password dialog, which cannot appear here. */
inline bool runScriptDirectly (const juce::String& script)
{
    juce::ChildProcess sh;
    return sh.start (juce::StringArray { "/bin/sh", "-c", script }) && sh.waitForProcessToFinish (60000) && sh.getExitCode() == 0;
}

/** An install list written inline: itemsOf ({ { "Quilon.vst3", "vst3" } }). */
inline juce::Array<Installer::Item> itemsOf (std::initializer_list<Installer::Item> list)
{
    juce::Array<Installer::Item> items;
    for (const auto& item : list)
        items.add (item);
    return items;
}

/** An installer over temporary folders. The "system" folders can be made to need
    administrator rights, and the administrator step either runs the script for real or is
    refused, as a user cancelling the dialog (or a desktop without one) would. Each test file derives its own suite
    from it, named after the file. */
class InstallerFixture : public ::testing::Test
{
protected:
    TempFolder tmp;
    Installer::Paths paths = sandboxPaths (tmp.root);
    juce::File system = makeFolder (tmp.root.getChildFile ("system")); // exists, like the real ones

    static juce::File makeFolder (const juce::File& f)
    {
        f.createDirectory();
        return f;
    }

    bool systemNeedsAdmin = false;
    bool adminAccepts = true;
    AdminOutcome adminRefusal = AdminOutcome::dismissed; // how a refused step ends
    juce::StringArray adminScripts;
    std::vector<std::pair<double, juce::String>> reports;

    AdminOutcome runAdmin (const juce::String& script)
    {
        adminScripts.add (script);
        if (! adminAccepts)
            return adminRefusal;
        return runScriptDirectly (script) ? AdminOutcome::done : AdminOutcome::failed;
    }

    bool mayWrite (const juce::File& folder) const
    {
        const bool isSystem = folder == system || folder.isAChildOf (system);
        return ! (systemNeedsAdmin && isSystem) && folder.hasWriteAccess();
    }

    Installer installer { paths,
                          [this] (const AdminOperations& operations, const juce::String&) { return runAdmin (operations.toScript()); },
                          [this] (const juce::File& folder) { return mayWrite (folder); } };

    Installer::Progress recorder()
    {
        return [this] (double fraction, const juce::String& label) { reports.emplace_back (fraction, label); };
    }

    juce::File zip (const ZipBuilder& builder, const char* name = "package.zip")
    {
        return builder.writeTo (tmp.root.getChildFile (name));
    }

    juce::String installZip (const juce::String& id, const juce::String& version, const juce::File& package, const juce::Array<Installer::Item>& items)
    {
        return installer.installFromFile (id, version, package, vlm::sha256OfFile (package), items, recorder());
    }

    /** The same install as the hub makes it: the package comes from a loopback server and
        is unpacked as it arrives. */
    juce::String installServed (const juce::String& id, const juce::String& version, const juce::File& package, const juce::Array<Installer::Item>& items)
    {
        juce::MemoryBlock bytes;
        package.loadFileAsData (bytes);
        const PackageServer server ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });
        const std::atomic<bool> never { false };
        return installer.install (id, version, server.base() + "/package.zip", static_cast<juce::int64> (bytes.getSize()), vlm::sha256OfFile (package), items, recorder(), never);
    }

    juce::File vst3 (const char* name) const { return paths.vst3.getChildFile (name); }

    /** Every file below the temporary folder except the test's own packages. */
    juce::StringArray filesBelow (const juce::File& folder) const
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            found.add (entry.getFile().getRelativePathFrom (folder));
        found.sort (false);
        return found;
    }
};
