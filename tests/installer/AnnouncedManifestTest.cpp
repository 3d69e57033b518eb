/*
 * Builds one small package and a list that describes it truthfully, serves both over HTTP, and
 * checks what the installer accepts, refuses and keeps. The install tests start from the genuine
 * list, alter the list, its text or its announcement, and hand the result to installWith, which
 * returns the installer's message, empty on success. The refusal tests first install version 1.0.0
 * and record what it left, then compare with that record after each refused attempt at 2.0.0. The
 * last two tests install nothing and give JSON directly to AnnouncedManifest's readers.
 */
#include "installer/AnnouncedManifest.h"
#include "core/Json.h"
#include "installer/DiskLayout.h"
#include "installer/PackageManifest.h"
#include "support/InstallerFixture.h"

#include <functional>

// The manifest a download information announces is fetched before the package, checked
// against its announced size and SHA-256, read strictly, and then what the package unpacks
// to must be exactly what it lists; the verified manifest is the one kept. Both ways of
// unpacking (from the whole file, or while the package arrives) are held to it.
//
// A loopback package server stands in for the service here: the real one writes each
// manifest from its own archive, so it never offers one that disagrees with its package
// (tests/hub/ServiceManifestTest installs from the real one).

namespace announcedmanifest_test
{
// The version is written into the two regular files of the bundle, so two versions share their
// paths but differ in bytes and hashes. genuine() lists the same four entries with the same
// contents and modes, so a change here needs the same change there.
ZipBuilder package (const juce::String& version)
{
    // One entry of each kind the tests alter: an executable, a plain file, a relative link inside
    // the bundle, and a file that belongs to no item.
    return ZipBuilder()
        .file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "so " + version, 0755)
        .file ("Quilon.vst3/Contents/Resources/info.txt", "info " + version, 0644)
        .link ("Quilon.vst3/Contents/current", "x86_64-linux")
        .file ("README.txt", "not an item", 0644);
}

// Hashes the UTF-8 bytes without a terminating null, the same bytes getNumBytesAsUTF8 counts, so a
// size and a hash taken from one text describe the same data.
juce::String sha256Of (const juce::String& text)
{
    vlm::Sha256 digest;
    digest.update (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return digest.finish();
}

/** The manifest a maker would publish for package (version), entry by entry. */
PackageManifest genuine (const juce::String& version)
{
    // Written out by hand rather than read back from the archive, so that it is an independent
    // statement of what the package holds. The order matters to the tests: the plugin binary comes
    // first and README.txt last, and some cases remove an entry by that position.
    PackageManifest m;
    // Size and hash both come from the content given, so they cannot drift apart: "so 2.0.0" is
    // listed with 8 bytes and the hash of those 8. The empty last member is the link target, which
    // a regular file has not.
    const auto file = [&m] (const char* path, const juce::String& content, int mode) {
        m.entries.push_back ({ path, static_cast<juce::int64> (content.getNumBytesAsUTF8()), sha256Of (content), mode, {} });
    };
    file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "so " + version, 0755);
    file ("Quilon.vst3/Contents/Resources/info.txt", "info " + version, 0644);
    // A link carries its target in place of content, hence size 0 and no hash.
    m.entries.push_back ({ "Quilon.vst3/Contents/current", 0, {}, 0777, "x86_64-linux" });
    file ("README.txt", "not an item", 0644);
    return m;
}

// Written on one line, with a space after each colon. Some tests replace pieces such as "format":
// 1 in this text, so they depend on that exact spelling.
juce::String textOf (const PackageManifest& m)
{
    return juce::JSON::toString (m.toVar(), true);
}

// Only the bundle is an item. README.txt is therefore part of the package and of its manifest, but
// is not placed.
const auto items = itemsOf ({ { "Quilon.vst3", "vst3" } });

enum class Way
{
    wholeFile, // no size announced: unpacked by libarchive from the file on disk
    streamed // unpacked while it arrives
};

// Tests loop over both, so that a rule kept by one way of unpacking and missed by the other shows
// up as a failure.
constexpr Way bothWays[] { Way::wholeFile, Way::streamed };

const char* nameOf (Way way)
{
    return way == Way::streamed ? "streamed" : "whole file";
}
} // namespace announcedmanifest_test

// State passes between the helpers through members. Each installWith overwrites lastRequests,
// while firstKept and firstFiles are filled only by installFirstVersion, which must therefore run
// before expectFirstVersionUntouched.
class AnnouncedManifestTest : public InstallerFixture
{
protected:
    using Way = announcedmanifest_test::Way;

    // Compared word for word with what the installer returns. The accents make these UTF-8
    // literals, which juce::String must be told through fromUTF8.
    const juce::String damaged = juce::String::fromUTF8 ("Le fichier téléchargé est endommagé.");
    const juce::String invalidList = juce::String::fromUTF8 ("La liste des fichiers du paquet est invalide.");
    const juce::String invalidSignature = juce::String::fromUTF8 ("La signature du paquet est invalide.");

    /** How the manifest is announced, against the text actually served. */
    struct Announcement
    {
        juce::String served;
        juce::String announcedSha256; // empty: the served text's
        juce::int64 announcedSize = -1; // negative: the served text's
        // Changes which message a wrong hash is expected to give: the invalid signature when set,
        // the damaged file when not.
        bool isSigned = false;
    };

    // Announces the served text truthfully and unsigned, so a refusal has to come from what the
    // text says and not from its size or hash.
    static Announcement announcing (const juce::String& text) { return { text, {}, -1, false }; }

    std::vector<PackageServer::Request> lastRequests;

    /** Installs package (version) from a loopback server that also serves the manifest. */
    juce::String installWith (const juce::String& version, const Announcement& a, Way way)
    {
        // The served bytes come from the archive that zip writes, and the package hash given to
        // the installer is taken from package.zip in the temporary folder. The two must stay the
        // same file, so that the package matches its own announcement and only the manifest can be
        // at fault.
        juce::MemoryBlock bytes;
        zip (announcedmanifest_test::package (version)).loadFileAsData (bytes);
        // The length is passed explicitly because a zip holds null bytes, at which a plain C
        // string would end.
        const std::string packageBytes (static_cast<const char*> (bytes.getData()), bytes.getSize());
        PackageServer server (packageBytes);
        server.answerJson ("/manifest.json", a.served.toStdString());

        AnnouncedManifest manifest;
        manifest.url = server.base() + "/manifest.json";
        // Only a negative size falls back to the real one. For a served text of 500 bytes, -1
        // announces 500, while a test that passes 499 gets 499 and so a mismatch.
        manifest.size = a.announcedSize >= 0 ? a.announcedSize : static_cast<juce::int64> (a.served.getNumBytesAsUTF8());
        manifest.sha256 = a.announcedSha256.isNotEmpty() ? a.announcedSha256 : announcedmanifest_test::sha256Of (a.served);
        manifest.isSigned = a.isSigned;

        // The way of unpacking is chosen by this value alone: 0 means that no size was announced.
        const auto size = way == Way::streamed ? static_cast<juce::int64> (bytes.getSize()) : juce::int64 (0);
        const std::atomic<bool> never { false };
        const auto outcome = installer.install ("quilon", version, server.base() + "/package.zip", size, vlm::sha256OfFile (tmp.root.getChildFile ("package.zip")), announcedmanifest_test::items, recorder(), never, 0, nullptr, nullptr, manifest);
        // The server ends with this function, so its log is copied out before returning.
        lastRequests = server.requests();
        return outcome;
    }

    // Speaks of the latest installWith only. The request for /manifest.json has another target and
    // does not count.
    bool packageWasRequested() const
    {
        return std::any_of (lastRequests.begin(), lastRequests.end(), [] (const PackageServer::Request& r) { return r.target == "/package.zip"; });
    }

    /** Version 1.0.0 installed the usual way, without a manifest announced. */
    void installFirstVersion()
    {
        // The archive gets a name of its own, apart from the package.zip that installWith hashes.
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_EQ (installServed ("quilon", "1.0.0", zip (announcedmanifest_test::package ("1.0.0"), "first.zip"), announcedmanifest_test::items), "");
        firstKept = installer.keptManifest ("quilon");
        firstFiles = filesBelow (paths.vst3);
        // Without this, a void manifest here and another void one later would compare equal, and
        // the check that nothing changed would prove nothing.
        ASSERT_FALSE (firstKept.isVoid());
    }

    /** Version 1.0.0 is still wholly what is installed, and the work folder holds nothing. */
    void expectFirstVersionUntouched (const char* what) const
    {
        // The version alone would not reveal a half-made replacement, so the binary's text, the
        // list of files and the kept manifest are compared as well.
        EXPECT_EQ (installer.installedVersion ("quilon"), "1.0.0") << what;
        EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "so 1.0.0") << what;
        EXPECT_EQ (filesBelow (paths.vst3).joinIntoString ("\n"), firstFiles.joinIntoString ("\n")) << what;
        EXPECT_EQ (juce::JSON::toString (installer.keptManifest ("quilon")), juce::JSON::toString (firstKept)) << what;
        EXPECT_EQ (filesBelow (paths.downloads).joinIntoString ("\n"), "") << what;
    }

    juce::var firstKept;
    juce::StringArray firstFiles;
};

TEST_F (AnnouncedManifestTest, TheVerifiedManifestIsTheOneKeptInItsOwnOrder)
{
    for (const auto way : announcedmanifest_test::bothWays)
    {
        SCOPED_TRACE (announcedmanifest_test::nameOf (way));

        // Listed in another order than the archive's: what was unpacked agrees all the same,
        // and the order kept is the manifest's, not the unpacking's.
        auto listed = announcedmanifest_test::genuine ("2.0.0");
        // Reversed, the list runs from README.txt to the binary, so an order taken from the
        // archive would fail the checks below.
        std::reverse (listed.entries.begin(), listed.entries.end());
        ASSERT_EQ (installWith ("2.0.0", announcing (announcedmanifest_test::textOf (listed)), way), "");

        const auto kept = PackageManifest::fromVar (installer.keptManifest ("quilon"));
        ASSERT_TRUE (kept.has_value());
        // Four entries were listed. README.txt lies outside the items and is dropped, which leaves
        // the link, info.txt and the binary in the manifest's order.
        ASSERT_EQ (kept->entries.size(), 3u);
        EXPECT_EQ (kept->entries[0].path, "Quilon.vst3/Contents/current");
        EXPECT_EQ (kept->entries[1].path, "Quilon.vst3/Contents/Resources/info.txt");
        EXPECT_EQ (kept->entries[2].path, "Quilon.vst3/Contents/x86_64-linux/Quilon.so");
        // Compares whole entries, so a size, hash or mode altered on the way to being kept is
        // noticed too, not just a path.
        EXPECT_EQ (juce::JSON::toString (installer.keptManifest ("quilon")), juce::JSON::toString (listed.placedAs (announcedmanifest_test::items).toVar()));
        const std::atomic<bool> never { false };
        EXPECT_TRUE (installer.deepCheck (
                                  "quilon", [] (double) {}, never)
                         .intact());

        // Lets the second way begin with nothing installed, instead of installing over the 2.0.0
        // left by the first.
        ASSERT_EQ (installer.uninstall ("quilon"), "");
    }
}

TEST_F (AnnouncedManifestTest, WhatTheArchiveHoldsMustBeExactlyWhatItLists)
{
    using Change = std::function<void (PackageManifest&)>;
    // The path must be one the list holds, since the iterator found is dereferenced at once. The
    // return type is spelled out because a deduced one would drop the reference, and the cases
    // would then alter a copy.
    const auto entry = [] (PackageManifest& m, const char* path) -> PackageManifest::Entry& {
        return *std::find_if (m.entries.begin(), m.entries.end(), [path] (const PackageManifest::Entry& e) { return e.path == path; });
    };
    const char* so = "Quilon.vst3/Contents/x86_64-linux/Quilon.so";

    // Each case makes one alteration to a genuine list. "Other bytes" uses "so 9.9.9", as long as
    // the real "so 2.0.0", so the size agrees and the hash must give it away. "Another size" is
    // the reverse: 9 instead of 8 with the right hash. Leaving out README.txt must be refused too,
    // although that file would not be placed.
    const std::pair<const char*, Change> cases[] = {
        { "a file left out", [&] (PackageManifest& m) { m.entries.erase (m.entries.begin()); } },
        { "a file outside the items left out", [&] (PackageManifest& m) { m.entries.pop_back(); } },
        { "a file the archive lacks", [&] (PackageManifest& m) { m.entries.push_back ({ "Quilon.vst3/Contents/extra.so", 3, announcedmanifest_test::sha256Of ("abc"), 0644, {} }); } },
        { "another size", [&] (PackageManifest& m) { entry (m, so).size += 1; } },
        { "other bytes", [&] (PackageManifest& m) { entry (m, so).sha256 = announcedmanifest_test::sha256Of ("so 9.9.9"); } },
        { "other permissions", [&] (PackageManifest& m) { entry (m, so).mode = 0644; } },
        { "another link target", [&] (PackageManifest& m) { entry (m, "Quilon.vst3/Contents/current").link = "Resources"; } },
        { "a link listed as a file",
          [&] (PackageManifest& m) {
        // 12 is the length of "x86_64-linux", and the hash is that of the same text. The entry
        // describes the link's target as if it were file content, so a check of size and hash
        // against that text would not notice the wrong kind.
        entry (m, "Quilon.vst3/Contents/current") = { "Quilon.vst3/Contents/current", 12, announcedmanifest_test::sha256Of ("x86_64-linux"), 0644, {} };
         } },
        { "a file listed as a link", [&] (PackageManifest& m) { entry (m, so) = { so, 0, {}, 0777, "../Resources/info.txt" }; } },
        { "another name", [&] (PackageManifest& m) { entry (m, so).path = "Quilon.vst3/Contents/x86_64-linux/Quilon2.so"; } },
    };

    // Once is enough for all the cases: each refusal has to leave version 1.0.0 as it was, which
    // is also the state the next case starts from.
    installFirstVersion();
    for (const auto way : announcedmanifest_test::bothWays)
    {
        for (const auto& [what, change] : cases)
        {
            SCOPED_TRACE (std::string (announcedmanifest_test::nameOf (way)) + ": " + what);
            // Made afresh for each case, so that alterations do not add up.
            auto listed = announcedmanifest_test::genuine ("2.0.0");
            change (listed);
            // The altered text is announced with its own size and hash, so it passes as the
            // announced manifest and is refused only once compared with the archive.
            EXPECT_EQ (installWith ("2.0.0", announcing (announcedmanifest_test::textOf (listed)), way), damaged);
            expectFirstVersionUntouched (what);
        }
    }

    // The same package with its own manifest is installed: only the disagreement was refused.
    ASSERT_EQ (installWith ("2.0.0", announcing (announcedmanifest_test::textOf (announcedmanifest_test::genuine ("2.0.0"))), Way::streamed), "");
    EXPECT_EQ (installer.installedVersion ("quilon"), "2.0.0");
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "so 2.0.0");
}

TEST_F (AnnouncedManifestTest, AManifestThatIsNotTheAnnouncedOneStopsTheInstallBeforeThePackage)
{
    const auto text = announcedmanifest_test::textOf (announcedmanifest_test::genuine ("2.0.0"));
    // One added space gives a well-formed hash that belongs to another text.
    const auto otherSum = announcedmanifest_test::sha256Of (text + " ");
    const auto size = static_cast<juce::int64> (text.getNumBytesAsUTF8());
    const juce::String incomplete = juce::String::fromUTF8 ("Le fichier téléchargé est incomplet.");

    struct Case
    {
        const char* what;
        Announcement announced;
        juce::String message;
    };
    // The two length cases keep the served text's true hash, so only the size is wrong, by one
    // byte either way. They are signed, yet must be reported as incomplete and not as a bad
    // signature. The last three are announced truthfully and so must fail on being read.
    const Case cases[] = {
        { "another SHA-256, unsigned", { text, otherSum, -1, false }, damaged },
        { "another SHA-256, signed", { text, otherSum, -1, true }, invalidSignature },
        { "longer than announced", { text, {}, size - 1, true }, incomplete },
        { "shorter than announced", { text, {}, size + 1, true }, incomplete },
        { "not JSON", announcing ("{\"format\": 1, \"entries\": ["), invalidList },
        { "another format", announcing (text.replace ("\"format\": 1", "\"format\": 2")), invalidList },
        { "an entry outside the folder", announcing (text.replace ("\"README.txt\"", "\"../README.txt\"")), invalidList },
    };
    // Replacing text that is not there changes nothing, and the case would then serve a genuine
    // manifest. This proves that both replacements above had something to replace.
    ASSERT_TRUE (text.contains ("\"format\": 1") && text.contains ("\"README.txt\""));

    installFirstVersion();
    for (const auto way : announcedmanifest_test::bothWays)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (announcedmanifest_test::nameOf (way)) + ": " + c.what);
            EXPECT_EQ (installWith ("2.0.0", c.announced, way), c.message);
            // The message alone would not show when the refusal came; the server's log shows that
            // it came before the package was asked for.
            EXPECT_FALSE (packageWasRequested());
            expectFirstVersionUntouched (c.what);
        }
    }
}

TEST_F (AnnouncedManifestTest, EveryEntryIsReadByTheUnpackingsRules)
{
    const auto sum = announcedmanifest_test::sha256Of ("x");
    // Mode 420 is octal 0644 in decimal, as JSON has no octal numbers. The path is inserted
    // without escaping, so a case must supply valid JSON itself: the four backslashes in the C++
    // source below become two in the JSON and one in the path read.
    const auto file = [&sum] (const juce::String& path) { return "{\"path\": \"" + path + "\", \"size\": 1, \"sha256\": \"" + sum + "\", \"mode\": 420}"; };
    const auto of = [] (const juce::StringArray& entries) { return "{\"format\": 1, \"entries\": [" + entries.joinIntoString (", ") + "]}"; };
    // The path is valid and the other members are taken as written, so a case can leave out or
    // spoil a single one.
    const auto withFile = [&] (const juce::String& members) { return of ({ "{\"path\": \"A.vst3/x\", " + members + "}" }); };

    // What passes: files, a link inside its bundle, no entries at all.
    const juce::String good[] = {
        of ({}),
        of ({ file ("A.vst3/Contents/x.so"), file ("README.txt"), "{\"path\": \"A.vst3/Contents/current\", \"link\": \"x.so\", \"mode\": 511}" }),
        withFile ("\"size\": 0, \"sha256\": \"" + sum + "\", \"mode\": 4095"),
        of ({ file ("Name with spaces.txt") }),
    };
    // Two values here sit on a limit: a file may have size 0, and mode 4095 is octal 07777, the
    // highest accepted, with 4096 among the refused ones below.
    for (const auto& text : good)
        EXPECT_TRUE (AnnouncedManifest::parse (text).has_value()) << text;

    // Each text has one thing wrong. A path that is both file and folder appears in both orders,
    // because a reader comparing entries only with earlier ones could catch one order and miss the
    // other. "A.vst3/../x" would still land inside the folder, but any parent part is refused. The
    // size 1125899906842625 is 2^50 + 1.
    const std::pair<const char*, juce::String> bad[] = {
        { "climbs out", of ({ file ("A.vst3/../../x") }) },
        { "a parent part", of ({ file ("A.vst3/../x") }) },
        { "absolute", of ({ file ("/tmp/x") }) },
        { "a backslash", of ({ file ("A.vst3\\\\x") }) },
        { "not canonical: ./", of ({ file ("./A.vst3/x") }) },
        { "not canonical: //", of ({ file ("A.vst3//x") }) },
        { "not canonical: trailing /", of ({ file ("A.vst3/x/") }) },
        { "empty path", of ({ file ("") }) },
        { "the folder itself", of ({ file (".") }) },
        { "named twice", of ({ file ("A.vst3/x"), file ("A.vst3/x") }) },
        { "a file where a folder must be", of ({ file ("A.vst3/x"), file ("A.vst3/x/y") }) },
        { "a folder where a file must be", of ({ file ("A.vst3/x/y"), file ("A.vst3/x") }) },
        { "a link out of its bundle", of ({ "{\"path\": \"A.vst3/l\", \"link\": \"../B.vst3/x\", \"mode\": 511}" }) },
        { "a link outside any bundle", of ({ "{\"path\": \"l\", \"link\": \"README.txt\", \"mode\": 511}" }) },
        { "an absolute link", of ({ "{\"path\": \"A.vst3/l\", \"link\": \"/etc/passwd\", \"mode\": 511}" }) },
        { "a link with a size", of ({ "{\"path\": \"A.vst3/l\", \"link\": \"x\", \"size\": 1, \"mode\": 511}" }) },
        { "an empty link", of ({ "{\"path\": \"A.vst3/l\", \"link\": \"\", \"mode\": 511}" }) },
        { "a negative size", withFile ("\"size\": -1, \"sha256\": \"" + sum + "\", \"mode\": 420") },
        { "a size in text", withFile ("\"size\": \"1\", \"sha256\": \"" + sum + "\", \"mode\": 420") },
        { "a fractional size", withFile ("\"size\": 1.5, \"sha256\": \"" + sum + "\", \"mode\": 420") },
        { "a size past any package", withFile ("\"size\": 1125899906842625, \"sha256\": \"" + sum + "\", \"mode\": 420") },
        { "no size", withFile ("\"sha256\": \"" + sum + "\", \"mode\": 420") },
        { "no SHA-256", withFile ("\"size\": 1, \"mode\": 420") },
        { "a short SHA-256", withFile ("\"size\": 1, \"sha256\": \"" + sum.dropLastCharacters (1) + "\", \"mode\": 420") },
        { "an upper-case SHA-256", withFile ("\"size\": 1, \"sha256\": \"" + sum.toUpperCase() + "\", \"mode\": 420") },
        { "no mode", withFile ("\"size\": 1, \"sha256\": \"" + sum + "\"") },
        { "a negative mode", withFile ("\"size\": 1, \"sha256\": \"" + sum + "\", \"mode\": -1") },
        { "a mode past the permission bits", withFile ("\"size\": 1, \"sha256\": \"" + sum + "\", \"mode\": 4096") },
        { "an unknown member", withFile ("\"size\": 1, \"sha256\": \"" + sum + "\", \"mode\": 420, \"owner\": 0") },
        { "an entry that is no object", of ({ "\"A.vst3/x\"" }) },
        { "entries that are no list", "{\"format\": 1, \"entries\": {}}" },
        { "no format", "{\"entries\": []}" },
        { "another format", "{\"format\": 2, \"entries\": []}" },
        { "a format in text", "{\"format\": \"1\", \"entries\": []}" },
        { "an unknown top-level member", "{\"format\": 1, \"entries\": [], \"more\": true}" },
        { "a list", "[]" },
        { "nothing", "" },
    };
    for (const auto& [what, text] : bad)
        EXPECT_FALSE (AnnouncedManifest::parse (text).has_value()) << what << ": " << text;
}

TEST_F (AnnouncedManifestTest, TheAnnouncementMustBeWhole)
{
    const auto sum = announcedmanifest_test::sha256Of ("x");
    // An empty string stands for an answer without a manifest member, handed on as a void var;
    // otherwise the member is taken out of the parsed object.
    const auto parsed = [] (const juce::String& json, AnnouncedManifest& a) { return AnnouncedManifest::fromVar (json.isEmpty() ? juce::var() : vlm::parseJson (json)["manifest"], a); };

    AnnouncedManifest a;
    // An absent manifest is no error: the result says whether the announcement could be read, and
    // isAnnounced whether there was one.
    ASSERT_TRUE (parsed ({}, a));
    EXPECT_FALSE (a.isAnnounced());

    ASSERT_TRUE (parsed ("{\"manifest\": {\"url\": \"https://h/m.json\", \"size\": 12, \"sha256\": \"" + sum.toUpperCase() + "\"}}", a));
    EXPECT_TRUE (a.isAnnounced());
    EXPECT_EQ (a.url, "https://h/m.json");
    EXPECT_EQ (a.size, 12);
    // An upper-case hash is accepted in the announcement and kept in lower case, whereas the
    // entries inside a manifest must already be in lower case.
    EXPECT_EQ (a.sha256, sum);

    // 67108865 is 64 MiB plus one byte. Size 0 is refused here, although an entry inside a
    // manifest may have it, and the last hash is one digit short.
    const juce::String bad[] = {
        "{\"manifest\": \"https://h/m.json\"}",
        "{\"manifest\": {\"size\": 12, \"sha256\": \"" + sum + "\"}}",
        "{\"manifest\": {\"url\": \"\", \"size\": 12, \"sha256\": \"" + sum + "\"}}",
        "{\"manifest\": {\"url\": 7, \"size\": 12, \"sha256\": \"" + sum + "\"}}",
        "{\"manifest\": {\"url\": \"https://h/m.json\", \"sha256\": \"" + sum + "\"}}",
        "{\"manifest\": {\"url\": \"https://h/m.json\", \"size\": 0, \"sha256\": \"" + sum + "\"}}",
        "{\"manifest\": {\"url\": \"https://h/m.json\", \"size\": 67108865, \"sha256\": \"" + sum + "\"}}",
        "{\"manifest\": {\"url\": \"https://h/m.json\", \"size\": 1.5, \"sha256\": \"" + sum + "\"}}",
        "{\"manifest\": {\"url\": \"https://h/m.json\", \"size\": 12}}",
        "{\"manifest\": {\"url\": \"https://h/m.json\", \"size\": 12, \"sha256\": \"" + sum.substring (1) + "\"}}",
    };
    // The object still carries the good announcement read earlier, so only the returned result is
    // judged, not its members.
    for (const auto& json : bad)
        EXPECT_FALSE (parsed (json, a)) << json;
}
