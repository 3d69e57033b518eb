/*
 * Runs uninstalls over registry entries and folders made by hand, with no install before them. A
 * test puts folders on disk, records the paths a product claims, uninstalls, then checks which
 * folders and entries are left. Two tests lock folders so that the user's own deletion fails and
 * the administrator step is reached; the fixture's adminAccepts and adminRefusal choose how that
 * step ends, and adminScripts keeps what it was asked to run.
 */
#include "support/InstallerFixture.h"

namespace
{
/** Makes a folder's contents impossible to delete with the user's own rights: immutable
        for root (who may delete anything else), read-only for anyone else. */
struct Undeletable
{
    juce::File folder;

    // Runs when the test body ends, skipped or not, so that no locked folder is left when the
    // fixture goes. Lifting twice, or once the folder has gone, is harmless as the result is
    // ignored.
    ~Undeletable() { lift(); }

    // Without write permission, or when immutable, a folder lets none of its entries be removed,
    // so a deletion stops at the payload that placed() puts inside.
    bool apply() const { return run ({ ::geteuid() == 0 ? "chattr" : "chmod", ::geteuid() == 0 ? "+i" : "0555" }); }
    void lift() const { run ({ ::geteuid() == 0 ? "chattr" : "chmod", ::geteuid() == 0 ? "-i" : "0755" }); }

    bool run (juce::StringArray command) const
    {
        // False when the program cannot start, takes over 10 seconds or fails; a test whose lock
        // fails is skipped.
        command.add (folder.getFullPathName());
        juce::ChildProcess p;
        return p.start (command) && p.waitForProcessToFinish (10000) && p.getExitCode() == 0;
    }
};
} // namespace

class UninstallTest : public InstallerFixture
{
protected:
    void record (const juce::String& id, const juce::Array<juce::var>& recordedPaths, bool pathsAsArray = true)
    {
        auto registry = installer.readRegistry();
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("version", "1.0");
        if (pathsAsArray)
            entry->setProperty ("paths", recordedPaths);
        else
            entry->setProperty ("paths", "not a list");
        // The var takes ownership of the reference-counted object, so the unique_ptr has to let go
        // of it. Other products' entries are written back as they were read.
        registry.getDynamicObject()->setProperty (id, entry.release());
        ASSERT_TRUE (installer.writeRegistry (registry));
    }

    juce::File placed (const juce::File& f)
    {
        // create() makes the missing parent folders too, so f itself becomes a folder with one
        // file in it.
        f.getChildFile ("payload").create();
        return f;
    }

    static juce::var pathOf (const juce::File& f) { return f.getFullPathName(); }
};

TEST_F (UninstallTest, ProductNotInTheRegistryIsRefusedAndNothingIsDeleted)
{
    const auto plugin = placed (vst3 ("Quilon.vst3"));
    record ("other", { pathOf (plugin) });

    EXPECT_EQ (installer.uninstall ("quilon"), juce::String::fromUTF8 ("Ce produit n'a pas été installé par VLM Vavezi."));
    EXPECT_TRUE (plugin.exists());
    EXPECT_EQ (installer.installedVersion ("other"), "1.0");
}

TEST_F (UninstallTest, DeletesOnlyItsOwnManagedPathsThenItsEntry)
{
    const auto own = placed (vst3 ("Quilon.vst3"));
    const auto shared = placed (paths.reaktor.getChildFile ("Shared.ens"));
    const auto outside = placed (tmp.root.getChildFile ("elsewhere/Keep.vst3"));
    // Listed but never created: a path already missing must not make the uninstall fail.
    const auto gone = vst3 ("AlreadyGone.vst3");

    record ("quilon", { pathOf (own), pathOf (shared), pathOf (outside), pathOf (gone) });
    record ("fenwy", { pathOf (shared) });

    EXPECT_EQ (installer.uninstall ("quilon"), "");

    EXPECT_FALSE (own.exists());
    EXPECT_TRUE (shared.exists()); // another product still lists it
    EXPECT_TRUE (outside.exists()); // not in a folder the installer manages
    EXPECT_EQ (installer.installedVersion ("quilon"), "");
    EXPECT_EQ (installer.installedVersion ("fenwy"), "1.0");
    EXPECT_TRUE (adminScripts.isEmpty());
}

TEST_F (UninstallTest, EntryWithoutAListOfPathsIsRemoved)
{
    // With false the list is ignored and the entry's paths is a plain string: nothing to delete,
    // yet the entry still goes.
    record ("quilon", {}, false);
    EXPECT_EQ (installer.uninstall ("quilon"), "");
    EXPECT_EQ (installer.installedVersion ("quilon"), "");
}

TEST_F (UninstallTest, FailedDeletionsGoThroughOneAdministratorScript)
{
    const auto first = placed (vst3 ("First.vst3"));
    const auto second = placed (vst3 ("Second.vst3"));
    const Undeletable lockFirst { first }, lockSecond { second };
    if (! lockFirst.apply() || ! lockSecond.apply())
        GTEST_SKIP() << "this file system cannot make a folder undeletable";

    record ("quilon", { pathOf (first), pathOf (second) });

    // Refused: the message names the last path that failed, and the entry stays.
    adminAccepts = false;
    EXPECT_EQ (installer.uninstall ("quilon"),
               juce::String::fromUTF8 ("Impossible de supprimer « Second.vst3 » (le plugin est peut-être ouvert dans un logiciel)."));
    EXPECT_EQ (installer.installedVersion ("quilon"), "1.0");
    ASSERT_EQ (adminScripts.size(), 1);
    EXPECT_TRUE (adminScripts[0].contains (shellQuote (first.getFullPathName())));
    EXPECT_TRUE (adminScripts[0].contains (shellQuote (second.getFullPathName())));
    EXPECT_TRUE (first.exists() && second.exists());

    // Accepted: the administrator's rights get past what blocked the user, and the script removes both.
    const Installer withRights (paths, [&] (const AdminOperations& operations, const juce::String&) {
        // The script runs here with the test's own rights, which the locks would still stop, so
        // they are lifted first.
        lockFirst.lift();
        lockSecond.lift();
        return runScriptDirectly (operations.toScript()) ? AdminOutcome::done : AdminOutcome::failed;
    });
    EXPECT_EQ (withRights.uninstall ("quilon"), "");
    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists());
    // Both installers share the same paths, so this one reads the registry that withRights wrote.
    EXPECT_EQ (installer.installedVersion ("quilon"), "");
}

TEST_F (UninstallTest, AnAdministratorStepThatPlacedNothingSaysWhy)
{
    const auto plugin = placed (vst3 ("Quilon.vst3"));
    const Undeletable locked { plugin };
    if (! locked.apply())
        GTEST_SKIP() << "this file system cannot make a folder undeletable";

    record ("quilon", { pathOf (plugin) });
    adminAccepts = false;

    const std::pair<AdminOutcome, const char*> cases[] = {
        { AdminOutcome::dismissed, "Impossible de supprimer « Quilon.vst3 » (le plugin est peut-être ouvert dans un logiciel)." },
        { AdminOutcome::noAgent, "Aucune fenêtre de mot de passe administrateur n'est disponible sur ce bureau (agent polkit)." },
        { AdminOutcome::failed, "Impossible de supprimer « Quilon.vst3 » (le plugin est peut-être ouvert dans un logiciel)." },
    };

    for (const auto& [outcome, message] : cases)
    {
        // Each refusal has to leave both the entry and the folder, as the next case uninstalls the
        // same product again. Only noAgent has a message of its own.
        adminRefusal = outcome;
        EXPECT_EQ (installer.uninstall ("quilon"), juce::String::fromUTF8 (message));
        EXPECT_EQ (installer.installedVersion ("quilon"), "1.0");
        EXPECT_TRUE (plugin.exists());
    }
}
