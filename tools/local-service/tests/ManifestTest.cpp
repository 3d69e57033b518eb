// The manifest of each package: announced in the download information, served beside the
// package, one entry per file in the archive's order with its size, checksum and mode.

#include "PackageManifest.h"
#include "ServiceClient.h"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vlm;
using namespace vlm::test;

namespace
{
// Manifests are checked against entries worked out independently, and whole JSON arrays are
// compared, so a wrong order fails as surely as a wrong value. Two tests go through a running
// service: log in, read the download information, follow the manifest's url, then compare with the
// downloaded zip's own items or with values written out by hand. The last test needs no service;
// it writes an archive with libarchive and hands it straight to PackageManifest.
struct ManifestFixture
{
    // Members are initialised in the order they are declared, and each needs the one before: the
    // client needs the service, and the login needs the client. Reordering them would use a member
    // before it exists.
    LocalServiceProcess service;
    ServiceClient http { service };
    std::string access = ServiceClient::bearer (http.login (demoEmail, demoPassword).access);

    // The status is left for the caller to check, since a 404 can be an expected answer.
    Answer info (const std::string& id, const std::string& platform) const { return http.get ("/v1/download/" + id + "/" + platform, access); }
};

/** The manifest's entries as the archive's own files give them. */
Json entriesOf (const std::string& zip)
{
    // Starts as an array, so a zip without files gives an empty list and not null, which would
    // compare as different.
    Json entries = Json::array();
    for (const auto& item : zipItems (zip))
        if (! item.directory)
            entries.push_back (Json { { "path", item.name }, { "size", item.size }, { "sha256", item.sha256 }, { "mode", item.mode } });
    return entries;
}
} // namespace

TEST (ManifestTest, EveryPackageHasAManifestOfItsFiles)
{
    ManifestFixture f;
    const auto catalogue = f.http.get ("/v1/products?lang=en");
    int checked = 0;
    for (const auto& product : elementsOf (member (catalogue.json, "products")))
    {
        for (const auto* platform : { "mac", "linux" })
        {
            const auto& id = stringOf (member (product, "id"));
            const auto info = f.info (id, platform);
            // Not every product exists for both platforms, so a 404 skips the pair instead of
            // failing the test.
            if (info.status == 404)
                continue;
            SCOPED_TRACE (id + "/" + platform);
            ASSERT_EQ (info.status, 200) << info.body;

            const auto& announced = member (info.json, "manifest");
            ASSERT_TRUE (announced.is_object()) << info.body;
            const auto manifest = f.http.getUrl (stringOf (member (announced, "url")));
            ASSERT_EQ (manifest.status, 200);
            EXPECT_EQ (manifest.header ("Content-Type"), "application/json");
            EXPECT_EQ (static_cast<int64_t> (manifest.body.size()), integerOf (member (announced, "size")));
            EXPECT_EQ (sha256Hex (manifest.body), stringOf (member (announced, "sha256")));

            const auto package = f.http.getUrl (stringOf (member (info.json, "url")));
            ASSERT_EQ (package.status, 200);
            EXPECT_EQ (integerOf (member (manifest.json, "format")), 1);
            const auto expected = entriesOf (package.body);
            // Two empty lists would be equal, so without this the comparison below could pass with
            // nothing in it.
            EXPECT_FALSE (expected.empty());
            EXPECT_EQ (member (manifest.json, "entries"), expected) << manifest.body;
            ++checked;
        }
    }
    // Keeps the test from passing because the catalogue was empty or nearly every pair was
    // skipped.
    EXPECT_GE (checked, 8);
}

TEST (ManifestTest, ModesAreThoseOfTheArchiveAndRangesWork)
{
    ManifestFixture f;
    // An executable beside a plain file, so the two modes show.
    const auto folder = std::filesystem::path (f.service.dataDir()) / "packages/tool/linux/Tool";
    std::filesystem::create_directories (folder / "bin");
    writeFile ((folder / "bin/tool").string(), "#!/bin/sh\necho hi\n");
    // Only the owner's execute bit is added, yet the manifest is expected to say 0755. With a
    // usual umask the file on disk has 0744, so the mode is not a plain copy of the disk's bits.
    std::filesystem::permissions (folder / "bin/tool", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    writeFile ((folder / "README").string(), "read me");
    // Written while the service is running; the request that follows must already find the new
    // product.
    writeFile (f.service.dataDir() + "/catalogue.json",
               R"({"products":[{"id":"tool","name":"Tool","version":"1","platforms":["linux"],
                   "install":[{"platform":"linux","path":"Tool","to":"app"}]}]})");

    const auto info = f.info ("tool", "linux");
    ASSERT_EQ (info.status, 200) << info.body;
    const auto url = stringOf (member (member (info.json, "manifest"), "url"));
    const auto manifest = f.http.getUrl (url);
    // README comes before bin because capital letters sort first in byte order. JSON has no octal
    // numbers, so the modes are decimal: 420 is 0644 and 493 is 0755. The script's 18 bytes are 10
    // for its first line and 8 for its second, newlines included.
    const Json expected = Json::parse (R"([
        {"path": "Tool/README", "size": 7, "sha256": ")"
                                       + sha256Hex ("read me") + R"(", "mode": 420},
        {"path": "Tool/bin/tool", "size": 18, "sha256": ")"
                                       + sha256Hex ("#!/bin/sh\necho hi\n") + R"(", "mode": 493}])");
    EXPECT_EQ (member (manifest.json, "entries"), expected) << manifest.body;

    const auto path = url.substr (f.service.baseUrl().size());
    // Bytes 2 to 9, both included, are 8 bytes, hence substr (2, 8).
    const auto part = f.http.getWith (path, { { "Range", "bytes=2-9" }, { "If-Range", manifest.header ("ETag") } });
    EXPECT_EQ (part.status, 206);
    EXPECT_EQ (part.body, manifest.body.substr (2, 8));

    // Rebuilt from an emptied cache, the manifest is the same.
    std::filesystem::remove_all (f.service.dataDir() + "/cache");
    const auto again = f.info ("tool", "linux");
    ASSERT_EQ (again.status, 200);
    // The whole announcement is compared, url included, which is why the url from before can be
    // used again below.
    EXPECT_EQ (member (again.json, "manifest"), member (info.json, "manifest"));
    EXPECT_EQ (f.http.getUrl (url).body, manifest.body);
}

TEST (ManifestTest, LinkIsListedWithItsTargetInsteadOfSizeAndChecksum)
{
    // The packages built here hold no links, so this archive is written by hand.
    const auto zipPath = (std::filesystem::temp_directory_path() / ("vlm-manifest-link-" + std::to_string (::getpid()) + ".zip")).string();
    archive* zip = archive_write_new();
    archive_write_set_format_zip (zip);
    ASSERT_EQ (archive_write_open_filename (zip, zipPath.c_str()), ARCHIVE_OK);
    // Writes one entry. The size must be set before the header goes out, as libarchive takes no
    // more data for an entry than its header announced. Folders and links pass empty data and so
    // write a header only.
    const auto add = [zip] (const char* name, int type, int perm, const std::string& data, const char* target) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname (e, name);
        archive_entry_set_filetype (e, static_cast<unsigned> (type));
        archive_entry_set_perm (e, static_cast<mode_t> (perm));
        archive_entry_set_size (e, static_cast<la_int64_t> (data.size()));
        if (target != nullptr)
            archive_entry_set_symlink (e, target);
        EXPECT_EQ (archive_write_header (zip, e), ARCHIVE_OK);
        if (! data.empty())
            archive_write_data (zip, data.data(), data.size());
        archive_entry_free (e);
    };
    add ("Lib/", AE_IFDIR, 0755, "", nullptr);
    add ("Lib/libq.so.1", AE_IFREG, 0755, "elf", nullptr);
    // The target is relative to the link's own folder, and must come back exactly as stored.
    add ("Lib/libq.so", AE_IFLNK, 0777, "", "libq.so.1");
    // Closing writes the zip's central directory, so the file is complete only from here on and
    // must not be read earlier.
    archive_write_close (zip);
    archive_write_free (zip);

    const auto manifest = PackageManifest::ofZip (zipPath);
    // Removed before the first assertion, so that a failing one does not leave the archive behind.
    std::filesystem::remove (zipPath);
    ASSERT_TRUE (manifest.has_value());
    // Only the 3 bytes of "elf" count; the folder and the link add nothing.
    EXPECT_EQ (manifest->installedSize(), 3u);
    // The folder gets no entry. The link's mode 511 is 0777, as given when the archive was
    // written.
    const auto expected = Json::parse (R"({"format": 1, "entries": [
        {"path": "Lib/libq.so.1", "size": 3, "sha256": ")"
                                       + sha256Hex ("elf") + R"(", "mode": 493},
        {"path": "Lib/libq.so", "link": "libq.so.1", "mode": 511}]})");
    // Text that does not parse becomes null, which fails the comparison and prints the text.
    EXPECT_EQ (parseJson (manifest->text()).value_or (Json()), expected) << manifest->text();
}
