/*
 * Runs whole installations from small zip archives into temporary folders and looks at what is
 * left: the placed files, the registry, the reported phases and the messages. An empty message
 * means success, and most tests install a "v1" first so that a later failure can be seen to bring
 * it back. Setting systemNeedsAdmin sends the placement through an administrator script, which the
 * fixture collects in adminScripts; otherwise the installer moves the items itself. The same
 * promises are checked on both routes: all items are placed and recorded, or the earlier state
 * returns.
 */
#include "support/InstallerFixture.h"
#include "support/ScopedLanguage.h"

#include <sys/stat.h>

namespace
{
// Both files carry the same text, so reading one back tells which version lies on disk.
ZipBuilder quilonPackage (const char* content = "v2")
{
    return ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", content).file ("Ensembles/Fenwy.ens", content);
}

// An item lands under the last part of its path: "Ensembles/Fenwy.ens" becomes "Fenwy.ens" in the
// reaktor folder. The order counts too: the tests of a failing second item rely on the plug-in
// being placed first.
const auto quilonItems = itemsOf ({ { "Quilon.vst3", "vst3" }, { "Ensembles/Fenwy.ens", "reaktor" } });
} // namespace

/** The installer over temporary folders, as every test of this file uses it. */
class PlacementTest : public InstallerFixture
{
};

TEST_F (PlacementTest, PlacesItemsRecordsThemAndReportsEachPhase)
{
    ASSERT_EQ (installZip ("quilon", "1.2.0", zip (quilonPackage()), quilonItems), "");

    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "v2");
    EXPECT_EQ (paths.reaktor.getChildFile ("Fenwy.ens").loadFileAsString(), "v2");
    // systemNeedsAdmin was not set, so nothing may have asked for a password.
    EXPECT_TRUE (adminScripts.isEmpty());

    const auto registry = installer.readRegistry();
    EXPECT_EQ (registry["quilon"]["version"].toString(), "1.2.0");
    // The paths are recorded in the order of the items, as full paths of what was placed rather
    // than of what the archive held.
    EXPECT_EQ (registry["quilon"]["paths"][0].toString(), vst3 ("Quilon.vst3").getFullPathName());
    EXPECT_EQ (registry["quilon"]["paths"][1].toString(), paths.reaktor.getChildFile ("Fenwy.ens").getFullPathName());

    const std::vector<std::pair<double, const char*>> expected {
        // The package is all there from the start: the bar stays full, the label moves on.
        { 1.0, "Vérification" },
        { 1.0, "Extraction" },
        { 1.0, "Installation" },
        { 1.0, "Terminé" }
    };
    // Stops the test on a mismatch, because the loop below indexes both lists by the same count.
    ASSERT_EQ (reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (reports[i].first, expected[i].first);
        EXPECT_EQ (reports[i].second, juce::String::fromUTF8 (expected[i].second));
    }

    // Nothing of the work is left behind.
    EXPECT_EQ (filesBelow (paths.downloads).size(), 0);
}

TEST_F (PlacementTest, ReinstallReplacesThroughABackupAndLeavesNoBackup)
{
    ASSERT_EQ (installZip ("quilon", "1.0", zip (quilonPackage ("v1"), "v1.zip"), quilonItems), "");
    // A file neither package contains. It would survive if the new bundle were merged into the old
    // one, and it goes when the bundle is replaced as a whole.
    vst3 ("Quilon.vst3/user-left-this").replaceWithText ("old");

    ASSERT_EQ (installZip ("quilon", "1.1", zip (quilonPackage ("v2"), "v2.zip"), quilonItems), "");

    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "v2");
    EXPECT_FALSE (vst3 ("Quilon.vst3/user-left-this").exists()); // the old bundle went whole
    // The previous copy waits under the added suffix ".vlmold" while the new one is put in place,
    // and has to be gone after a success.
    EXPECT_FALSE (vst3 ("Quilon.vst3.vlmold").exists());
    EXPECT_FALSE (paths.reaktor.getChildFile ("Fenwy.ens.vlmold").exists());
    EXPECT_EQ (installer.installedVersion ("quilon"), "1.1");
}

TEST_F (PlacementTest, RefusesBadInstallListsAndWrongChecksumsBeforeTouchingAnything)
{
    const auto package = zip (quilonPackage());
    const auto sum = vlm::sha256OfFile (package);

    struct Case
    {
        juce::Array<Installer::Item> items;
        juce::String checksum;
        const char* message;
    };
    // Folder names are matched with their letter case, so "VST3" is refused where "vst3" is
    // accepted. The last row has a good list and a wrong checksum, which gets a message of its
    // own.
    const Case cases[] = {
        { itemsOf ({ { "Quilon.vst3", "VST3" } }), sum, "Description d'installation invalide." },
        { itemsOf ({ { "../Quilon.vst3", "vst3" } }), sum, "Description d'installation invalide." },
        // Paths that name the bundle only once made canonical are not the names an item is listed by.
        { itemsOf ({ { "./Quilon.vst3", "vst3" } }), sum, "Description d'installation invalide." },
        { itemsOf ({ { "Quilon.vst3/", "vst3" } }), sum, "Description d'installation invalide." },
        { itemsOf ({ { "Quilon.vst3", "au" } }), sum, "Description d'installation invalide." }, // no Audio Units here
        { quilonItems, juce::String::repeatedString ("0", 64), "Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé." },
    };

    for (const auto& c : cases)
    {
        reports.clear();
        EXPECT_EQ (installer.installFromFile ("quilon", "1", package, c.checksum, c.items, recorder()), juce::String::fromUTF8 (c.message));
        // Not even the target folder or the registry may have been created. This holds for each
        // row because the one install that succeeds comes after the loop.
        EXPECT_FALSE (paths.vst3.exists());
        EXPECT_FALSE (paths.registry.exists());
    }

    // Letter case of the expected checksum does not matter.
    EXPECT_EQ (installer.installFromFile ("quilon", "1", package, sum.toUpperCase(), quilonItems, recorder()), "");
}

TEST_F (PlacementTest, DotsInsideANameAreAName)
{
    const auto package = zip (ZipBuilder().file ("Quilon..vst3/Contents/x86_64-linux/Quilon.so", "so").file ("Plugins/Fenwy...vst3/info", "info"));
    // A name that merely contains dots is accepted, unlike the ".." path part refused in the test
    // above.
    ASSERT_EQ (installZip ("quilon", "1", package, itemsOf ({ { "Quilon..vst3", "vst3" }, { "Plugins/Fenwy...vst3", "vst3" } })), "");

    EXPECT_EQ (vst3 ("Quilon..vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "so");
    EXPECT_EQ (vst3 ("Fenwy...vst3/info").loadFileAsString(), "info");
    // With two items installed, the first one in the list is the product's file.
    EXPECT_EQ (installer.installedFile ("quilon"), vst3 ("Quilon..vst3"));
}

TEST_F (PlacementTest, PhasesAndRefusalsArriveInThePersonsLanguage)
{
    const ScopedLanguage german ("de");

    const auto package = zip (quilonPackage());
    EXPECT_EQ (installer.installFromFile ("quilon", "1", package, vlm::sha256OfFile (package), itemsOf ({ { "Quilon.vst3", "VST3" } }), recorder()),
               juce::String::fromUTF8 ("Ungültige Installationsbeschreibung."));
    // An entry that would land outside the extraction folder makes the whole archive count as
    // unreadable.
    EXPECT_EQ (installZip ("quilon", "1", zip (ZipBuilder().file ("../escaped", "x")), quilonItems), "Das Archiv ist nicht lesbar.");

    // Drops what the refused attempts may have reported, so the phases below belong to one run.
    reports.clear();
    ASSERT_EQ (installZip ("quilon", "1", zip (quilonPackage()), quilonItems), "");
    juce::StringArray phases;
    for (const auto& [fraction, label] : reports)
        phases.add (label);
    // Joining the labels checks their order and their number in one comparison.
    EXPECT_EQ (phases.joinIntoString ("|"), juce::String::fromUTF8 ("Überprüfung|Entpacken|Installation|Fertig"));
}

TEST_F (PlacementTest, ItemMissingFromTheArchiveIsReportedWithItsPath)
{
    const auto message = installZip ("quilon", "1", zip (quilonPackage()), itemsOf ({ { "Quilon.vst3", "vst3" }, { "Missing.vst3", "vst3" } }));
    EXPECT_EQ (message, juce::String::fromUTF8 ("L'archive ne contient pas « Missing.vst3 »."));
    // The first item is in the archive, yet it must not stay in place when the second is missing.
    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
    EXPECT_FALSE (paths.registry.exists());
}

TEST_F (PlacementTest, TwoItemsNamingOneSourceUndoTheFirstPlacement)
{
    // Placing moves an item out of the extracted files, so the second item finds its source gone.
    // The message is therefore the one for an item missing from the archive, and the first
    // placement has to be taken back.
    const auto message = installZip ("quilon", "1", zip (quilonPackage()), itemsOf ({ { "Quilon.vst3", "vst3" }, { "Quilon.vst3", "app" } }));
    EXPECT_EQ (message, juce::String::fromUTF8 ("L'archive ne contient pas « Quilon.vst3 »."));
    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
}

TEST_F (PlacementTest, FailingMoveRestoresThePreviousCopyAndEarlierItems)
{
    ASSERT_EQ (installZip ("quilon", "1.0", zip (quilonPackage ("v1"), "v1.zip"), quilonItems), "");

    // The Reaktor folder is replaced by a file: the second item cannot be placed.
    paths.reaktor.deleteRecursively();
    // A plain file where a folder is needed blocks the second item, at a point where the plug-in
    // has already been replaced by "v2".
    paths.reaktor.replaceWithText ("in the way");

    const auto message = installZip ("quilon", "2.0", zip (quilonPackage ("v2"), "v2.zip"), quilonItems);
    // The message goes on with the place it could not install to, so its beginning alone is
    // compared.
    EXPECT_TRUE (message.startsWith (juce::String::fromUTF8 ("Impossible d'installer « Fenwy.ens » dans "))) << message;

    // The first item was not the one that failed, but it is back at "v1" from its backup, so the
    // product is not left with files of two versions.
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "v1");
    EXPECT_FALSE (vst3 ("Quilon.vst3.vlmold").exists());
    EXPECT_EQ (installer.installedVersion ("quilon"), "1.0");
}

TEST_F (PlacementTest, UnwritableRegistryUndoesThePlacement)
{
    ASSERT_EQ (installZip ("quilon", "1.0", zip (quilonPackage ("v1"), "v1.zip"), quilonItems), "");
    // The exact text is kept, since the failed update must leave the registry unchanged to the
    // letter.
    const auto registryText = paths.registry.loadFileAsString();

    // A folder where the registry's temporary file would go makes the write fail.
    paths.registry.getParentDirectory().getChildFile ("installed.json.tmp-blocker").createDirectory();
    ASSERT_TRUE (paths.registry.getParentDirectory().setReadOnly (true));
    // A read-only folder does not stop root, so under root the failure has to be provoked another
    // way.
    if (paths.registry.getParentDirectory().hasWriteAccess() && ::geteuid() == 0)
    {
        // Root writes anywhere: block the registry with a folder of its name instead.
        paths.registry.getParentDirectory().setReadOnly (false);
        // The real registry is set aside, so it can be put back and compared once the failed
        // install is over.
        const auto moved = paths.registry.getSiblingFile ("kept.json");
        paths.registry.moveFileTo (moved);
        // create() also makes the missing parent folders, so the registry's own path becomes a
        // folder with a file in it, which a file cannot replace.
        paths.registry.getChildFile ("x").create();

        EXPECT_EQ (installZip ("quilon", "2.0", zip (quilonPackage ("v2"), "v2.zip"), quilonItems), "Impossible d'enregistrer l'installation.");
        paths.registry.deleteRecursively();
        moved.moveFileTo (paths.registry);
    }
    else
    {
        EXPECT_EQ (installZip ("quilon", "2.0", zip (quilonPackage ("v2"), "v2.zip"), quilonItems), "Impossible d'enregistrer l'installation.");
        // Makes the folder writable again, so the read-only state does not outlast this check.
        paths.registry.getParentDirectory().setReadOnly (false);
    }

    // The files were already in place when the registry failed, so they too have to go back to
    // "v1".
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "v1");
    EXPECT_EQ (paths.registry.loadFileAsString(), registryText);
}

TEST_F (PlacementTest, EmptyInstallListRecordsTheVersionWithNoPaths)
{
    ASSERT_EQ (installZip ("brenta", "3.1", zip (quilonPackage()), {}), "");
    EXPECT_EQ (installer.installedVersion ("brenta"), "3.1");
    EXPECT_EQ (installer.readRegistry()["brenta"]["paths"].size(), 0);
    // size() is 0 for a value that is no array as well, so the check above would not notice a
    // missing list; this one does.
    EXPECT_TRUE (installer.readRegistry()["brenta"]["paths"].isArray());
}

TEST_F (PlacementTest, UpdateRemovesSupersededLegacyCopiesButKeepsTheHubItself)
{
    const auto legacy = tmp.root.getChildFile ("system/opt");
    const auto oldApp = legacy.getChildFile ("OldTessel");
    const auto hub = legacy.getChildFile ("VLM Vavezi.app");
    const auto oldPlugin = vst3 ("OldQuilon.vst3");
    // create() makes the parent folders, so each of the three becomes a folder holding one file,
    // as a bundle would.
    for (const auto& f : { oldApp, hub, oldPlugin })
        f.getChildFile ("file").create();

    auto registry = installer.readRegistry();
    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("version", "0.9");
    // An earlier version recorded by hand with three paths, none of which the new package places.
    // What happens to each depends on where it lies and on whether it is the hub.
    entry->setProperty ("paths", juce::Array<juce::var> { juce::var (oldApp.getFullPathName()), juce::var (hub.getFullPathName()), juce::var (oldPlugin.getFullPathName()) });
    // Setting a property needs a registry that is an object, so readRegistry() has to give one
    // even before the first install. The var takes over the released entry.
    registry.getDynamicObject()->setProperty ("quilon", entry.release());
    ASSERT_TRUE (installer.writeRegistry (registry));

    ASSERT_EQ (installZip ("quilon", "1.0", zip (quilonPackage()), quilonItems), "");

    EXPECT_FALSE (oldApp.exists());
    EXPECT_TRUE (hub.exists());
    EXPECT_TRUE (oldPlugin.exists()); // the system plug-in folder is not a legacy folder
}

TEST_F (PlacementTest, ConcurrentInstallsOfDifferentProductsKeepEveryEntry)
{
    constexpr int count = 6;
    juce::OwnedArray<juce::Thread> threads;
    juce::CriticalSection messagesLock;
    juce::StringArray messages;

    for (int i = 0; i < count; ++i)
    {
        // The archives and their checksums are made here, before a thread starts, so the threads
        // share nothing but the installer and the message list.
        const auto package = zip (ZipBuilder().file ("P" + juce::String (i) + ".vst3/x", "x"), ("p" + juce::String (i) + ".zip").toRawUTF8());
        const auto sum = vlm::sha256OfFile (package);

        // Wraps a function in a JUCE thread, so each install can be written as a lambda below.
        struct Runner : juce::Thread
        {
            std::function<void()> body;
            Runner (std::function<void()> b) : juce::Thread ("install"), body (std::move (b)) {}
            void run() override { body(); }
        };

        // The loop's values are copied, because they are gone when the thread runs. The lock and
        // the messages are taken by reference, which holds because the test waits for the threads
        // before it reads them or returns.
        threads.add (new Runner ([this, i, package, sum, &messages, &messagesLock] {
            const auto id = "p" + juce::String (i);
            const auto items = itemsOf ({ { "P" + juce::String (i) + ".vst3", "vst3" } });
            // A progress callback that does nothing, so the threads do not write to the fixture's
            // list of reports at the same time.
            const auto outcome = installer.installFromFile (id, "1", package, sum, items, [] (double, const juce::String&) {});
            if (outcome.isNotEmpty())
            {
                const juce::ScopedLock sl (messagesLock);
                messages.add (outcome);
            }
        }));
    }

    // Started in a loop of their own, after all are built, so that the installs overlap as much as
    // possible.
    for (auto* t : threads)
        t->startThread();
    // Waits up to 60000 ms, one minute, for each thread.
    for (auto* t : threads)
        t->waitForThreadToExit (60000);

    EXPECT_EQ (messages.joinIntoString (" | "), "");
    // The registry is one file for all products. If two installs read it and then wrote it in
    // turn, the later write would drop the other's entry, and a version would be missing here.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (installer.installedVersion ("p" + juce::String (i)), "1") << i;
}

//==============================================================================
TEST_F (PlacementTest, PrivilegedPlacementPutsEveryItemThroughOneScriptOwnedByRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the script's chown needs root; CI runs as root";

    systemNeedsAdmin = true;
    ASSERT_EQ (installZip ("quilon", "1.0", zip (quilonPackage ("v1"), "v1.zip"), quilonItems), "");
    // Two items but one script, so a person is asked for the password once per installation.
    ASSERT_EQ (adminScripts.size(), 1);

    // The per-user item went through the script too.
    EXPECT_TRUE (adminScripts[0].contains (paths.reaktor.getChildFile ("Fenwy.ens").getFullPathName()));
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "v1");

    struct stat info
    {
    };
    ASSERT_EQ (::stat (vst3 ("Quilon.vst3").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, 0u);
    // Neither the group nor others may write to the bundle: a mode of 0755 passes, 0775 does not.
    EXPECT_EQ (info.st_mode & (S_IWGRP | S_IWOTH), 0u);

    // Reinstall through the script: replaced via the backup, no backup left.
    ASSERT_EQ (installZip ("quilon", "1.1", zip (quilonPackage ("v2"), "v2.zip"), quilonItems), "");
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "v2");
    EXPECT_FALSE (vst3 ("Quilon.vst3.vlmold").exists());
    EXPECT_EQ (installer.installedVersion ("quilon"), "1.1");
}

TEST_F (PlacementTest, PrivilegedScriptUndoesEarlierItemsWhenAMoveFails)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the script's chown needs root; CI runs as root";

    systemNeedsAdmin = true;
    ASSERT_EQ (installZip ("quilon", "1.0", zip (quilonPackage ("v1"), "v1.zip"), quilonItems), "");

    // The second item names the first one's source again: its move fails inside the script.
    const auto message = installZip ("quilon", "2.0", zip (quilonPackage ("v2"), "v2.zip"), itemsOf ({ { "Quilon.vst3", "vst3" }, { "Quilon.vst3", "app" } }));
    // The script succeeds or fails as a whole, so the message is the general one and does not name
    // the item, unlike the same list installed without a password.
    EXPECT_EQ (message, juce::String::fromUTF8 ("L'installation dans les dossiers du système a échoué."));
    // The script had already put "v2" in place for the first item, so finding "v1" shows that it
    // restored the backup itself.
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "v1");
    EXPECT_FALSE (vst3 ("Quilon.vst3.vlmold").exists());
    EXPECT_EQ (installer.installedVersion ("quilon"), "1.0");
}

TEST_F (PlacementTest, RefusedAdministratorStepLeavesEverythingAsItWas)
{
    // Installed before systemNeedsAdmin is set, so "v1" goes in without a script and the refusals
    // below meet an existing product.
    ASSERT_EQ (installZip ("quilon", "1.0", zip (quilonPackage ("v1"), "v1.zip"), quilonItems), "");
    const auto registryText = paths.registry.loadFileAsString();

    systemNeedsAdmin = true;
    adminAccepts = false;

    // A dismissed dialog, and a desktop that has none to show: nothing placed either way.
    const std::pair<AdminOutcome, const char*> cases[] = {
        { AdminOutcome::dismissed, "Installation annulée (mot de passe administrateur requis)." },
        { AdminOutcome::noAgent, "Aucune fenêtre de mot de passe administrateur n'est disponible sur ce bureau (agent polkit)." },
        { AdminOutcome::failed, "L'installation dans les dossiers du système a échoué." },
    };

    for (const auto& [outcome, expected] : cases)
    {
        // The outcome the fixture's administrator step gives in this round; each kind of refusal
        // has its own message.
        adminRefusal = outcome;
        // Emptied for each round, so the count below shows that the script was offered exactly
        // once and not tried again after a refusal.
        adminScripts.clear();
        const auto message = installZip ("quilon", "2.0", zip (quilonPackage ("v2"), "v2.zip"), quilonItems);

        EXPECT_EQ (message, juce::String::fromUTF8 (expected));
        EXPECT_EQ (adminScripts.size(), 1);
        // The refusals follow one another on the same installation, so each round also proves that
        // the one before it left nothing behind.
        EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "v1");
        EXPECT_EQ (paths.registry.loadFileAsString(), registryText);
    }
}

TEST_F (PlacementTest, SingleQuotesSurviveTheShell)
{
    // Within single quotes a shell has no escape, so the quoting closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    EXPECT_EQ (shellQuote ("it's"), "'it'\\''s'");

    // Quotes of both kinds, a backslash, a dollar sign, backticks, blanks and an accent:
    // characters a shell would otherwise split on, expand or run.
    const juce::String awkward = juce::String::fromUTF8 ("a 'b' \"c\" \\d $e `f` é");
    juce::ChildProcess sh;
    // A real shell parses the quoted text, and "printf %s" writes its argument without
    // interpreting it or adding a line end, so the output must equal the input exactly.
    ASSERT_TRUE (sh.start (juce::StringArray { "/bin/sh", "-c", "printf %s " + shellQuote (awkward) }));
    EXPECT_EQ (juce::String::fromUTF8 (sh.readAllProcessOutput().toRawUTF8()), awkward);
}
