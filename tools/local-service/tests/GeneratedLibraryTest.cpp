// The generated product for benchmarks: a package of stored random-looking files, the same on
// every run and generated once per data folder, and a version 2 with 3 files changed and 1 added
// that the catalogue offers while a file exists.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>

using namespace vlm;
using namespace vlm::test;

namespace
{
// The tests run real service processes and compare what the answers announce with the bytes that
// arrive, or check that a command line is refused at the start. A product is picked out of the
// catalogue answer; its package is reached by logging in, reading the download information and
// following the url found there. Two things outlive a single request: the update file, whose
// presence switches the version of a running service, and the data folder, which several service
// runs use in turn. Their paths are only made up here, not created, and the test that uses one
// removes it at its end.
std::string freshGeneratedPath (const char* what)
{
    // The process id keeps test programs running side by side apart, and the counter keeps calls
    // within one program apart: the first call in process 41 with ".data" gives a name ending in
    // vlm-generated-41-1.data.
    static std::atomic<int> counter { 0 };
    return (std::filesystem::temp_directory_path() / ("vlm-generated-" + std::to_string (::getpid()) + "-" + std::to_string (++counter) + what)).string();
}

// The result refers into the catalogue passed in, so that Json must live as long as the result is
// used. Callers keep the answer in a local, or finish reading within the same expression that made
// the request.
const Json& generatedProduct (const Json& catalogue)
{
    for (const auto& p : elementsOf (member (catalogue, "products")))
        if (stringOf (member (p, "id")) == "generated-library")
            return p;
    // Static, because a reference to it is returned. It holds null, so a catalogue without the
    // product fails an is_object() check instead of leaving a dangling reference.
    static const Json none;
    return none;
}

/** The download information and the package of the generated product's offered version. */
struct Offered
{
    Answer info, zip;
};

Offered offered (const ServiceClient& http, const std::string& access)
{
    // The second request depends on the first, since the package's address is known only from the
    // download information. Statuses are not checked here; both answers are handed back for the
    // caller to judge.
    Offered o;
    o.info = http.get ("/v1/download/generated-library/linux", access);
    o.zip = http.getUrl (stringOf (member (o.info.json, "url")));
    return o;
}

std::map<std::string, std::string> checksumsByPath (const std::string& zip)
{
    std::map<std::string, std::string> files;
    // Folder entries have no content to compare, so a package with one folder and 20 files gives
    // 20 map entries, not 21.
    for (const auto& item : zipItems (zip))
        if (! item.directory)
            files[item.name] = item.sha256;
    return files;
}
} // namespace

TEST (GeneratedLibraryTest, VersionTwoChangesThreeFilesAndAddsOne)
{
    const auto update = freshGeneratedPath (".update");
    // The value is the number of files, then their total size in MiB: 20:3 gives 20 files and an
    // installed size of 3 * 1024 * 1024 bytes. Nothing exists at the update path yet, so version
    // 1.0.0 is offered first.
    LocalServiceProcess service ({ "--generated-library", "20:3", "--generated-update-file", update });
    ServiceClient http (service);
    const auto access = ServiceClient::bearer (http.login (demoEmail, demoPassword).access);

    const auto catalogue = http.get ("/v1/products?lang=en");
    const auto& product = generatedProduct (catalogue.json);
    ASSERT_TRUE (product.is_object()) << catalogue.body;
    EXPECT_EQ (stringOf (member (product, "version")), "1.0.0");
    EXPECT_EQ (integerOf (member (member (product, "package"), "installed_size")), 3 * 1024 * 1024);

    const auto first = offered (http, access);
    ASSERT_EQ (first.info.status, 200) << first.info.body;
    ASSERT_EQ (first.zip.status, 200);
    // The announced checksum covers the zip as a whole, not the files inside it.
    EXPECT_EQ (sha256Hex (first.zip.body), stringOf (member (first.info.json, "sha256")));
    const auto items = zipItems (first.zip.body);
    ASSERT_EQ (items.size(), 21u); // the folder and its 20 files
    EXPECT_EQ (items.front().name, "Generated Library/");
    EXPECT_EQ (items[1].name, "Generated Library/file-00000.bin");
    // Stored, not compressed: method 0 in the first file's local header, which its name follows.
    const auto name = first.zip.body.find ("Generated Library/file-00000.bin");
    ASSERT_NE (name, std::string::npos);
    // A zip local header has 30 fixed bytes before the name. Without this check a smaller position
    // would wrap around in the subtraction below.
    ASSERT_GE (name, 30u);
    const auto header = name - 30;
    // The signature proves that the name found belongs to a local header, and not to some other
    // place where the same text could stand.
    ASSERT_EQ (first.zip.body.compare (header, 4, "PK\x03\x04"), 0);
    // The method is a two-byte number at offset 8, low byte first. Deflate, for instance, is
    // method 8 and would fail here.
    EXPECT_EQ (first.zip.body[header + 8] | (first.zip.body[header + 9] << 8), 0) << "compression method";
    EXPECT_EQ (integerOf (member (member (product, "package"), "size")), static_cast<int64_t> (first.zip.body.size()));

    // An empty file is enough, and the service keeps running: the very next catalogue request must
    // already show the new version.
    writeFile (update, "");
    EXPECT_EQ (stringOf (member (generatedProduct (http.get ("/v1/products?lang=en").json), "version")), "2.0.0");
    const auto second = offered (http, access);
    ASSERT_EQ (second.info.status, 200) << second.info.body;
    EXPECT_EQ (stringOf (member (second.info.json, "version")), "2.0.0");

    const auto before = checksumsByPath (first.zip.body);
    const auto after = checksumsByPath (second.zip.body);
    // Together with exactly one added path below, this also rules out a lost file: 20 files
    // before, 21 after, one of them new, leaves all 20 old paths in place.
    ASSERT_EQ (after.size(), before.size() + 1);
    int changed = 0, added = 0;
    for (const auto& [path, sum] : after)
    {
        const auto found = before.find (path);
        added += found == before.end() ? 1 : 0;
        // The test against end() has to come first, because a path that is new in version 2 has no
        // old checksum to read.
        changed += found != before.end() && found->second != sum ? 1 : 0;
    }
    EXPECT_EQ (changed, 3);
    EXPECT_EQ (added, 1);
    // The catalogue is fetched again because product still refers to the answer from before the
    // update.
    EXPECT_EQ (integerOf (member (member (generatedProduct (http.get ("/v1/products?lang=en").json), "package"), "size")),
               static_cast<int64_t> (second.zip.body.size()));

    // Ranges of the generated package are served as for any other.
    const auto path = stringOf (member (second.info.json, "url")).substr (service.baseUrl().size());
    // Both ends of a range count, so 1000000-1000099 is 100 bytes. If-Range carries the package's
    // current ETag; with one that did not match, the whole package would be the proper answer.
    const auto part = http.getWith (path, { { "Range", "bytes=1000000-1000099" }, { "If-Range", second.zip.header ("ETag") } });
    EXPECT_EQ (part.status, 206);
    EXPECT_TRUE (part.body == second.zip.body.substr (1000000, 100));

    std::filesystem::remove (update);
    const auto back = offered (http, access);
    EXPECT_EQ (member (back.info.json, "sha256"), member (first.info.json, "sha256"));
}

TEST (GeneratedLibraryTest, SameBytesOnEveryRunAndGeneratedOncePerDataFolder)
{
    // One folder for the next three services. Each lives in its own block, so it is destroyed
    // before the next one opens the folder.
    const auto data = freshGeneratedPath (".data");
    std::string sha256, cachedPath;
    std::filesystem::file_time_type written;
    {
        LocalServiceProcess service ({ "--generated-library", "5:1", "--data", data });
        ServiceClient http (service);
        const auto got = offered (http, ServiceClient::bearer (http.login (demoEmail, demoPassword).access));
        ASSERT_EQ (got.zip.status, 200);
        sha256 = stringOf (member (got.info.json, "sha256"));
        const auto url = stringOf (member (got.info.json, "url"));
        // The cached file has the name that ends the url: an address ending in /abc.zip is looked
        // up as cache/abc.zip in the data folder.
        cachedPath = data + "/cache/" + url.substr (url.rfind ('/') + 1);
        // Read only after the download, when the package must be on disk; last_write_time throws
        // if the file is missing.
        written = std::filesystem::last_write_time (cachedPath);
    }
    {
        // The same data folder again: the package is the one written before.
        LocalServiceProcess service ({ "--generated-library", "5:1", "--data", data });
        ServiceClient http (service);
        const auto got = offered (http, ServiceClient::bearer (http.login (demoEmail, demoPassword).access));
        EXPECT_EQ (stringOf (member (got.info.json, "sha256")), sha256);
        // The checksum alone could not show reuse, since generating again gives the same bytes.
        // The unchanged write time does.
        EXPECT_EQ (std::filesystem::last_write_time (cachedPath), written) << "generated again";
    }
    {
        // Other sizes in the same folder replace it.
        LocalServiceProcess service ({ "--generated-library", "6:1", "--data", data });
        ServiceClient http (service);
        const auto got = offered (http, ServiceClient::bearer (http.login (demoEmail, demoPassword).access));
        // Six files and their folder.
        EXPECT_EQ (zipItems (got.zip.body).size(), 7u);
    }
    std::filesystem::remove_all (data);
    {
        // A fresh folder elsewhere: the same bytes.
        LocalServiceProcess service ({ "--generated-library", "5:1" });
        // No data folder is named this time, so an equal checksum shows that the bytes depend
        // neither on the folder nor on an earlier run.
        ServiceClient http (service);
        const auto got = offered (http, ServiceClient::bearer (http.login (demoEmail, demoPassword).access));
        EXPECT_EQ (stringOf (member (got.info.json, "sha256")), sha256);
    }
}

TEST (GeneratedLibraryTest, SizesOutsideTheLimitsStopTheStart)
{
    // Refused are a zero on either side, a missing half, a missing colon, letters, a minus sign, a
    // third part and numbers that are too large. The constructor reports the failed start as an
    // exception.
    for (const auto* size : { "0:1", "1:0", "5", "5:", ":5", "a:1", "100000:1", "1:65537", "-1:1", "1:1:1" })
        EXPECT_THROW (LocalServiceProcess service ({ "--generated-library", size }), std::runtime_error) << size;
    // The smallest accepted pair, as a counter-check: the option itself works, so the refusals
    // above come from the values.
    EXPECT_NO_THROW (LocalServiceProcess service ({ "--generated-library", "1:1" }));
}

TEST (GeneratedLibraryTest, ItInstallsWhereItIsToldAndNowhereElse)
{
    struct Case
    {
        const char* to; // nullptr: the default
        const char* category;
    };
    // The first two cases expect the same result, which pins the default to "app".
    for (const auto& c : { Case { nullptr, "app" }, Case { "app", "app" }, Case { "reaktor", "reaktor" } })
    {
        std::vector<std::string> arguments { "--generated-library", "1:1" };
        // The option is left out altogether for nullptr, because an empty value is not the same as
        // no value: it is refused below.
        if (c.to != nullptr)
            arguments.insert (arguments.end(), { "--generated-library-to", c.to });
        LocalServiceProcess service (arguments);
        const ServiceClient http (service);

        const auto catalogue = http.get ("/v1/products");
        const auto& product = generatedProduct (catalogue.json);
        EXPECT_EQ (stringOf (member (product, "category")), c.category);
        const auto& install = elementsOf (member (product, "install"));
        // Exactly one install rule means there is no second destination. The assertion also guards
        // the access to install[0].
        ASSERT_EQ (install.size(), 1u);
        EXPECT_EQ (stringOf (member (install[0], "to")), c.category);
    }

    // The match is exact: "Reaktor" is refused although "reaktor" is accepted, and an empty value
    // does not fall back to the default.
    for (const auto* other : { "vst3", "", "Reaktor" })
        EXPECT_THROW (LocalServiceProcess service ({ "--generated-library", "1:1", "--generated-library-to", other }), std::runtime_error) << other;
}
