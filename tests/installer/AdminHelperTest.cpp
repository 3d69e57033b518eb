/*
 * Checks which file operations the administrator helper accepts, and what it does with those it
 * runs. Most refusals are tested in process: arguments go through AdminOperations::parse, then
 * AdminScope::check, and an empty string means accepted. The rest start the built helper through
 * runHelper and read its exit code: 0 for done, 1 for a failed operation, 2 for a refusal.
 * HelperHome and ScopedVariable give those tests a temporary home and environment, which the
 * helper inherits as a child process. Since they change variables of the whole process, these
 * tests can't share it with others running at the same time.
 */
#include "core/FileSystem.h"
#include "installer/AdminRunner.h"
#include "installer/AdminScope.h"
#include "installer/InstallFolders.h"
#include "installer/Installer.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
/** A home folder with the hub's downloads in it, and the check the helper would make for
    its user. "~" in an argument stands for the home, "D" for the downloads folder. */
struct HelperScope
{
    // The order of these members matters: each is initialised from the ones before it, and C++
    // follows the order of declaration.
    TempFolder tmp;
    juce::File home = tmp.root.getChildFile ("home");
    juce::File downloads = home.getChildFile (".cache/Velmora/Downloads");
    // Made before the constructor's body creates any folder, so the scope has to work out its
    // folders from the home's path alone.
    AdminScope scope = AdminScope::forHome (home);

    // Only the unpacking folder is created, not the items the table names in it. The accepted
    // placements therefore also show that the check doesn't require a source to exist; a missing
    // one is found when the operation runs.
    HelperScope() { downloads.getChildFile ("q.unpack-1").createDirectory(); }

    // Works on text rather than on juce::File, whose getChildFile would resolve ".." and hide the
    // very parts the table is about. "D/q.unpack-1/Q" becomes the downloads path followed by
    // "/q.unpack-1/Q", as substring (1) keeps the slash. Relative, empty and malformed arguments
    // pass through unchanged.
    juce::StringArray expand (const std::vector<const char*>& arguments) const
    {
        juce::StringArray expanded;
        for (juce::String a : arguments)
        {
            if (a.startsWith ("~/"))
                a = home.getFullPathName() + a.substring (1);
            else if (a.startsWith ("D/"))
                a = downloads.getFullPathName() + a.substring (1);
            expanded.add (a);
        }
        return expanded;
    }

    /** Empty when the helper would run these arguments, else why it refuses them. */
    juce::String refusal (const juce::StringArray& arguments) const
    {
        AdminOperations operations;
        // Parsing judges the shape of the list and fills operations; the scope then judges where
        // the paths lie. A case may be refused at either stage, and the table doesn't say which.
        if (auto reason = AdminOperations::parse (arguments, operations); reason.isNotEmpty())
            return reason;
        return scope.check (operations);
    }
};

struct ArgumentCase
{
    const char* label;
    std::vector<const char*> arguments;
    bool accepted;
};

// Read together, the cases draw the limits. A target is an item directly in one of the folders:
// "/usr/local/lib/vst3/Q.vst3" passes, but neither the folder itself nor "Q.vst3/Contents" does. A
// source may lie deeper, as long as it is below the downloads. A move stays within one folder, and
// legacy folders allow removals but neither placements nor moves. A new rule in AdminScope needs a
// case on both sides of its limit.
const ArgumentCase argumentCases[] = {
    // What the hub asks for.
    { "a plug-in placed from the downloads", { "place", "D/q.unpack-1/Quilon.vst3", "/usr/local/lib/vst3/Quilon.vst3" }, true },
    { "an application placed from deep in the downloads", { "place", "D/q.unpack-1/bin/Tool", "/opt/Velmora/Tool" }, true },
    { "an ensemble placed in the home's Reaktor folder", { "place", "D/q.unpack-1/Fenwy.ens", "~/Documents/Native Instruments/Reaktor 6/Ensembles/Fenwy.ens" }, true },
    { "an item set aside beside itself", { "move", "/usr/local/lib/vst3/Q.vst3", "/usr/local/lib/vst3/Q.vst3.vlmdel" }, true },
    { "a backup removed", { "remove", "/opt/Velmora/Tool.vlmold" }, true },
    { "an earlier copy in the home's applications removed", { "remove", "~/Applications/Tessel" }, true },
    { "an earlier copy in the home removed", { "remove", "~/.vst3/Quilon.vst3" }, true },
    { "several operations", { "move", "/opt/Velmora/T", "/opt/Velmora/T.vlmdel", "remove", "/opt/Velmora/T.vlmdel" }, true },
    { "an earlier copy put back from its backup", { "move", "/opt/Velmora/T.vlmold", "/opt/Velmora/T" }, true },

    // Paths that do not say plainly where they are.
    { "a relative source", { "place", "q.unpack-1/Quilon.vst3", "/usr/local/lib/vst3/Quilon.vst3" }, false },
    { "a relative path to remove", { "remove", "opt/Velmora/Tool" }, false },
    { "a source climbing out with ..", { "place", "D/../../../../../etc/shadow", "/usr/local/lib/vst3/shadow" }, false },
    { "a removal climbing out with ..", { "remove", "/usr/local/lib/vst3/../../../../etc" }, false },
    { "a . part", { "remove", "/opt/Velmora/./Tool" }, false },
    { "an empty part", { "remove", "/opt/Velmora//Tool" }, false },
    { "a trailing slash", { "remove", "/opt/Velmora/Tool/" }, false },
    { "an empty path", { "remove", "" }, false },

    // Operations the helper does not know, or incomplete ones.
    { "an unknown operation", { "chmod", "/opt/Velmora/Tool" }, false },
    { "a shell command", { "sh", "-c", "id" }, false },
    { "a name in another case", { "REMOVE", "/opt/Velmora/Tool" }, false },
    { "a placement without its target", { "place", "D/q.unpack-1/Quilon.vst3" }, false },
    { "a removal without its path", { "remove" }, false },
    { "nothing at all", {}, false },

    // Paths outside the hub's folders.
    { "a system file removed", { "remove", "/etc/passwd" }, false },
    { "the plug-in folder itself removed", { "remove", "/usr/local/lib/vst3" }, false },
    { "a legacy folder itself removed", { "remove", "/opt" }, false },
    { "anything else in /opt, which other programs share", { "remove", "/opt/Quilon" }, false },
    { "the root removed", { "remove", "/" }, false },
    { "a file inside an installed item", { "remove", "/usr/local/lib/vst3/Q.vst3/Contents" }, false },
    { "a file inside a legacy copy", { "remove", "/opt/Quilon/bin" }, false },
    { "a source outside the downloads", { "place", "/etc/shadow", "/usr/local/lib/vst3/shadow" }, false },
    { "a source elsewhere in the home", { "place", "~/.ssh/id_ed25519", "/opt/Velmora/id" }, false },
    { "a target in a legacy folder", { "place", "D/q.unpack-1/Q", "/opt/Q" }, false },
    { "a target outside every folder", { "place", "D/q.unpack-1/Q", "/usr/bin/Q" }, false },
    { "a move to another folder", { "move", "/opt/Velmora/T", "/usr/local/lib/vst3/T" }, false },
    { "a move out of the folders", { "move", "/usr/local/lib/vst3/Q.vst3", "/etc/Q.vst3" }, false },
    { "a move in a legacy folder", { "move", "/opt/Q", "/opt/Q.vlmdel" }, false },
    { "a good operation then a bad one", { "remove", "/opt/Velmora/T", "remove", "/etc/passwd" }, false },
};
} // namespace

TEST (AdminHelperTest, AcceptsOnlyTheHubsOperationsOnTheHubsFolders)
{
    const HelperScope helper;

    // Comparing with accepted, rather than expecting a refusal, makes a wrongly refused request
    // fail the test just as a wrongly accepted one does.
    for (const auto& c : argumentCases)
        EXPECT_EQ (helper.refusal (helper.expand (c.arguments)).isEmpty(), c.accepted) << c.label;
}

TEST (AdminHelperTest, RefusesSourcesReachedThroughSymbolicLinks)
{
    const HelperScope helper;
    const auto unpacked = helper.downloads.getChildFile ("q.unpack-1");

    // A folder of the downloads that leads elsewhere, and an item that is only a link.
    ASSERT_TRUE (juce::File ("/etc").createSymbolicLink (unpacked.getChildFile ("etc"), true));
    // In JUCE the object is what the link points to and the argument is the link to create.
    ASSERT_TRUE (juce::File ("/etc/passwd").createSymbolicLink (unpacked.getChildFile ("passwd"), true));
    unpacked.getChildFile ("Real.vst3").createDirectory();

    // Here the link is a folder in the middle of the path, in the next line the item itself. Both
    // paths read as if they were inside the downloads, so the text alone can't tell; the file
    // system has to be asked.
    EXPECT_NE (helper.refusal ({ "place", unpacked.getFullPathName() + "/etc/shadow", "/opt/Velmora/shadow" }), "");
    EXPECT_NE (helper.refusal ({ "place", unpacked.getFullPathName() + "/passwd", "/opt/Velmora/passwd" }), "");
    // The counterpart: a real folder in the same place is accepted, so the two refusals above come
    // from the links and not from the location.
    EXPECT_EQ (helper.refusal ({ "place", unpacked.getFullPathName() + "/Real.vst3", "/opt/Velmora/Real.vst3" }), "");
}

TEST (AdminHelperTest, ArgumentsCarryTheSameOperationsAsTheScript)
{
    AdminOperations list;
    // The space and the apostrophe matter because a shell script has to quote them, while the
    // argument list needs no quoting. Comparing both forms after reading back shows that the paths
    // and the order of the operations survive.
    list.place (juce::File ("/home/u/.cache/Velmora/Downloads/a b/it's.vst3"), juce::File ("/usr/local/lib/vst3/it's.vst3"))
        .move (juce::File ("/opt/Velmora/T"), juce::File ("/opt/Velmora/T.vlmdel"))
        .remove (juce::File ("/opt/Velmora/T.vlmdel"));

    AdminOperations readBack;
    ASSERT_EQ (AdminOperations::parse (list.toArguments(), readBack), "");
    EXPECT_EQ (readBack.toScript(), list.toScript());
    EXPECT_EQ (readBack.toArguments(), list.toArguments());
}

//==============================================================================
namespace
{
/** Runs the built helper as pkexec would, for this user (or with no PKEXEC_UID at all). */
int runHelper (const juce::StringArray& arguments, bool asPkexec = true)
{
    // env either sets PKEXEC_UID for the helper or, with "-u" and the name as a separate argument,
    // takes it away even if the test itself was started with it. The command is a list, so no
    // shell splits or expands the paths.
    juce::StringArray command { "/usr/bin/env", asPkexec ? "PKEXEC_UID=" + juce::String (::getuid()) : "-u" };
    if (! asPkexec)
        command.add ("PKEXEC_UID");
    command.add (VLM_ADMIN_HELPER);
    command.addArray (arguments);

    juce::ChildProcess helper;
    // -1 stands for a helper that didn't start or didn't end within 30 seconds. It differs from
    // the codes the tests expect, so such a run can't pass for a refusal.
    if (! helper.start (command) || ! helper.waitForProcessToFinish (30000))
        return -1;
    return static_cast<int> (helper.getExitCode());
}
} // namespace

TEST (AdminHelperTest, TheProgramRefusesBeforeDoingAnything)
{
    TempFolder tmp;
    const auto victim = tmp.root.getChildFile ("victim");
    ASSERT_TRUE (victim.replaceWithText ("still here"));

    EXPECT_EQ (runHelper ({ "remove", victim.getFullPathName() }), 2);
    // The first operation would be accepted on its own. The list is checked whole before anything
    // runs, so one bad entry stops the good one too.
    EXPECT_EQ (runHelper ({ "remove", "/opt/Velmora/T", "remove", victim.getFullPathName() }), 2) << "a list is refused whole";
    // The path climbs from /opt/Velmora to the root and down again to the victim. substring (1)
    // drops the victim's leading slash; otherwise the double slash would be a reason for refusal
    // of its own and ".." would go untested.
    EXPECT_EQ (runHelper ({ "remove", "/opt/Velmora/../../" + victim.getFullPathName().substring (1) }), 2);
    EXPECT_EQ (runHelper ({ "unlink", victim.getFullPathName() }), 2);
    EXPECT_EQ (runHelper ({}), 2);
    // One look after all the calls is enough: had any of them removed the file, it would still be
    // missing here.
    EXPECT_TRUE (victim.existsAsFile());

    // Started by anything but pkexec, it does not know for whom it would act.
    const auto absent = "/opt/Velmora/vlm-helper-test-" + juce::String::toHexString (juce::Random().nextInt64()) + ".vlmold";
    // The same arguments are accepted below once PKEXEC_UID is set, so the missing variable is
    // what is refused here. The random name keeps the removal from meeting a real item.
    EXPECT_EQ (runHelper ({ "remove", absent }, false), 2);

    // An accepted list runs: removing what is not there succeeds, as rm -rf does.
    EXPECT_EQ (runHelper ({ "remove", absent }), 0);
}

//==============================================================================
namespace
{
/** Sets an environment variable for as long as it lives, then puts back what was there. */
struct ScopedVariable
{
    ScopedVariable (const char* nameToSet, const juce::String& value) : name (nameToSet)
    {
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const auto* old = ::getenv (name))
            previous = juce::String::fromUTF8 (old);
        // Kept apart from previous, since an empty string can't tell a variable that was empty
        // from one that was not set, and the destructor treats the two differently.
        hadValue = ::getenv (name) != nullptr;
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (hadValue)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    // Only the pointer is kept, so the name must outlive the object; the uses here pass string
    // literals. Nested scopes on one variable undo themselves properly because C++ destroys them
    // in reverse order.
    const char* name;
    juce::String previous;
    bool hadValue = false;
};

/** A home of its own for one test, with the hub's folders made from it as the hub makes them. */
struct HelperHome
{
    TempFolder tmp;
    juce::File home = tmp.root.getChildFile ("home");
    // Declared after tmp and home: it needs the path when it is made, and it is destroyed first,
    // so HOME is put back before the temporary folder goes.
    ScopedVariable homeVariable { "HOME", home.getFullPathName() };

    HelperHome() { home.createDirectory(); }

    // Computed anew at each call from the environment of that moment, so a test must set its
    // variables before it asks.
    InstallFolders folders() const { return InstallFolders::forHome (home, InstallFolders::environmentOfThisProcess()); }

    // gtest's ASSERT macros return from the function they stand in, which must therefore return
    // void. A failure here marks the test as failed but ends only this helper; the caller goes on.
    static void write (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }
};

/** The text of a file, or "(none)" when there is no file. */
juce::String contentOf (const juce::File& f)
{
    // The marker keeps a missing file apart from an empty one, which a plain read would both give
    // as "".
    return f.existsAsFile() ? f.loadFileAsString() : juce::String ("(none)");
}
} // namespace

TEST (AdminHelperTest, HubAndHelperAgreeOnARelocatedCacheAndDocumentsFolder)
{
    const HelperHome h;
    const auto cache = h.tmp.root.getChildFile ("elsewhere/cache");
    const auto papers = h.home.getChildFile ("Papers");
    ASSERT_TRUE (cache.createDirectory());
    ASSERT_TRUE (papers.createDirectory());
    HelperHome::write (h.home.getChildFile (".config/user-dirs.dirs"), "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // The trailing slash is deliberate input: the expected downloads path below is built without
    // it, so the hub must normalise what it reads.
    const ScopedVariable cacheHome ("XDG_CACHE_HOME", cache.getFullPathName() + "/");

    // The hub's folders follow both.
    const auto paths = Installer::Paths::defaults();
    const auto reaktor = papers.getChildFile ("Native Instruments/Reaktor 6/Ensembles");
    EXPECT_EQ (paths.downloads, cache.getChildFile ("Velmora/Downloads"));
    EXPECT_EQ (paths.reaktor, reaktor);
    // The paths the installer uses and those InstallFolders derives are compared directly, since
    // the helper would refuse the hub's requests if the two came to differ.
    EXPECT_EQ (paths.downloads, h.folders().downloads);
    EXPECT_EQ (paths.reaktor, h.folders().reaktor);

    // What the hub asks of the helper: an ensemble placed over an earlier copy, an old item
    // set aside and removed.
    const auto unpacked = paths.downloads.getChildFile ("q.unpack-1");
    HelperHome::write (unpacked.getChildFile ("Fenwy.ens"), "new");
    HelperHome::write (reaktor.getChildFile ("Fenwy.ens"), "old");
    HelperHome::write (reaktor.getChildFile ("Tessel.ens"), "gone soon");

    AdminOperations operations;
    operations.place (unpacked.getChildFile ("Fenwy.ens"), reaktor.getChildFile ("Fenwy.ens"))
        .move (reaktor.getChildFile ("Tessel.ens"), reaktor.getChildFile ("Tessel.ens.vlmdel"))
        .remove (reaktor.getChildFile ("Tessel.ens.vlmdel"));

    EXPECT_EQ (AdminScope::forHome (h.home, InstallFolders::environmentOfThisProcess()).check (operations), "");
    // The documents folder is read from the file in the home, so the Reaktor targets still count
    // here. It is the source that falls outside, as the downloads are then taken to be under the
    // home's .cache.
    EXPECT_NE (AdminScope::forHome (h.home).check (operations), "") << "without the cache folder the downloads lie elsewhere";

    // The helper gets the cache folder through its arguments, pkexec having cleared the
    // environment, and does the work.
    auto arguments = AdminRunner::helperArguments (operations);
    // The arguments are built while XDG_CACHE_HOME is still set. The option comes ahead of the
    // operations.
    EXPECT_EQ (arguments[0], AdminScope::cacheOption);
    {
        // Emptied for the helper's run alone, so the relocated cache can reach it only through the
        // arguments. Without this the child would inherit the variable and the test would pass
        // even if the option were ignored.
        const ScopedVariable cleared ("XDG_CACHE_HOME", "");
        EXPECT_EQ (runHelper (arguments), 0);
    }
    EXPECT_EQ (contentOf (reaktor.getChildFile ("Fenwy.ens")), "new");
    // A placement over an earlier copy sets that copy aside under .vlmold, and a successful list
    // must leave no such backup behind.
    EXPECT_FALSE (vlm::pathExists (reaktor.getChildFile ("Fenwy.ens.vlmold")));
    EXPECT_FALSE (vlm::pathExists (reaktor.getChildFile ("Tessel.ens")));
    EXPECT_FALSE (vlm::pathExists (reaktor.getChildFile ("Tessel.ens.vlmdel")));
}

TEST (AdminHelperTest, ARelocatedFolderCountsOnlyWhenItIsTheUsersOwnAndReal)
{
    const HelperHome h;
    const auto cache = h.tmp.root.getChildFile ("elsewhere/cache");
    ASSERT_TRUE (cache.createDirectory());
    ASSERT_TRUE (cache.createSymbolicLink (h.tmp.root.getChildFile ("linked-cache"), true));

    // Passes the cache variable in an environment of its own, so the process's XDG_CACHE_HOME
    // plays no part in these results.
    const auto downloadsWith = [&] (const juce::String& cacheHome) {
        juce::StringPairArray environment;
        environment.set (InstallFolders::cacheVariable, cacheHome);
        return AdminScope::forHome (h.home, environment).downloads;
    };

    EXPECT_EQ (downloadsWith (cache.getFullPathName()), cache.getChildFile ("Velmora/Downloads"));
    // An absolute path that can't be used gives an empty File, hence no downloads folder at all,
    // not the usual one. Only a value that isn't an absolute path, as in the last check, falls
    // back to .cache in the home.
    EXPECT_EQ (downloadsWith (h.tmp.root.getChildFile ("linked-cache").getFullPathName()), juce::File()) << "reached through a link";
    EXPECT_EQ (downloadsWith (h.tmp.root.getChildFile ("missing").getFullPathName()), juce::File());
    EXPECT_EQ (downloadsWith ("relative/cache"), h.home.getChildFile (".cache/Velmora/Downloads")) << "not a path: the usual place";

    // A documents folder elsewhere is a Reaktor destination while the user owns it.
    const auto papers = h.tmp.root.getChildFile ("papers");
    ASSERT_TRUE (papers.createDirectory());
    HelperHome::write (h.home.getChildFile (".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + papers.getFullPathName() + "\"\n");
    // Only papers is created, never this folder below it, so a destination can count before it
    // exists.
    const auto ensembles = papers.getChildFile ("Native Instruments/Reaktor 6/Ensembles");
    EXPECT_TRUE (AdminScope::forHome (h.home).destinations.contains (ensembles));

    // Not once it belongs to someone else (a system folder, for a user who is not root).
    auto foreign = ensembles;
    // Root can give papers away with chown. Another user can't, so the test points the documents
    // setting at /proc, which belongs to root, instead.
    if (::getuid() == 0)
        ASSERT_EQ (::chown (papers.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    else
        foreign = juce::File ("/proc/Native Instruments/Reaktor 6/Ensembles");
    if (::getuid() != 0)
        HelperHome::write (h.home.getChildFile (".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"/proc\"\n");

    const auto scope = AdminScope::forHome (h.home);
    // The hub still follows the setting, while the helper's scope leaves the folder out: the two
    // are meant to differ here. The size check shows that no other folder, such as the home's own
    // Documents, took its place.
    EXPECT_EQ (h.folders().reaktor, foreign);
    EXPECT_FALSE (scope.destinations.contains (foreign));
    EXPECT_EQ (scope.destinations.size(), 2);
}

TEST (AdminHelperTest, TheProgramPlacesMovesAndRemovesAndUndoesAFailedPlacement)
{
    const HelperHome h;
    const auto folders = h.folders();
    const auto unpacked = folders.downloads.getChildFile ("q.unpack-1");
    const auto reaktor = folders.reaktor;

    HelperHome::write (unpacked.getChildFile ("A.ens/Contents/data"), "new A");
    HelperHome::write (reaktor.getChildFile ("A.ens/Contents/data"), "old A");
    HelperHome::write (reaktor.getChildFile ("B.ens"), "old B");
    HelperHome::write (folders.legacyFolders[0].getChildFile ("Old.vst3"), "legacy");

    // The second placement has nothing to place: the first is taken out again and both
    // earlier copies are where they were.
    AdminOperations failing;
    // A.ens goes first, its earlier copy set aside; then Missing.ens can't be placed, and the
    // helper must undo the step already done.
    failing.place (unpacked.getChildFile ("A.ens"), reaktor.getChildFile ("A.ens"))
        .place (unpacked.getChildFile ("Missing.ens"), reaktor.getChildFile ("B.ens"));
    // 1 and not 2: the list passed the check and failed while running. A refusal would leave the
    // same files in place without testing the undoing.
    EXPECT_EQ (runHelper (AdminRunner::helperArguments (failing)), 1);
    EXPECT_EQ (contentOf (reaktor.getChildFile ("A.ens/Contents/data")), "old A");
    EXPECT_EQ (contentOf (reaktor.getChildFile ("B.ens")), "old B");
    EXPECT_FALSE (vlm::pathExists (reaktor.getChildFile ("A.ens.vlmold")));
    EXPECT_FALSE (vlm::pathExists (reaktor.getChildFile ("B.ens.vlmold")));

    // A whole list: placed over the earlier copy, which goes; renamed beside itself; removed.
    HelperHome::write (unpacked.getChildFile ("A.ens/Contents/data"), "new A");
    AdminOperations list;
    // The order counts: B.ens must be renamed before the third operation can remove it under its
    // new name.
    list.place (unpacked.getChildFile ("A.ens"), reaktor.getChildFile ("A.ens"))
        .move (reaktor.getChildFile ("B.ens"), reaktor.getChildFile ("B.ens.vlmdel"))
        .remove (reaktor.getChildFile ("B.ens.vlmdel"))
        .remove (folders.legacyFolders[0].getChildFile ("Old.vst3"));
    EXPECT_EQ (runHelper (AdminRunner::helperArguments (list)), 0);

    EXPECT_EQ (contentOf (reaktor.getChildFile ("A.ens/Contents/data")), "new A");
    // A placement moves the item rather than copying it, so nothing stays in the downloads. That
    // is also why the source is written again before this second list.
    EXPECT_FALSE (vlm::pathExists (unpacked.getChildFile ("A.ens")));
    EXPECT_FALSE (vlm::pathExists (reaktor.getChildFile ("A.ens.vlmold")));
    EXPECT_FALSE (vlm::pathExists (reaktor.getChildFile ("B.ens")));
    EXPECT_FALSE (vlm::pathExists (reaktor.getChildFile ("B.ens.vlmdel")));
    EXPECT_FALSE (vlm::pathExists (folders.legacyFolders[0].getChildFile ("Old.vst3")));

    // The placed item is its owner's alone to change.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (reaktor.getChildFile ("A.ens/Contents/data").getFullPathName().toRawUTF8(), &info), 0);
    // 022 is octal for the write bits of group and others. A mode of 0644 gives 0 and passes; 0664
    // gives 020 and fails. The file tested lies inside the placed folder, so the rule has to reach
    // its contents, not just the top.
    EXPECT_EQ (info.st_mode & 022, 0u);
}
