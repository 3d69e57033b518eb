// Download information and the package files: tokens, unknown products and platforms,
// and every demo package checked byte for byte against what was announced.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace vlm;
using namespace vlm::test;

namespace
{
// GoogleTest builds a new fixture for each test, so each one has its own service and may edit the
// data folder freely. The members depend on their order: the client needs the running service, and
// the login needs the client.
class DownloadTest : public ::testing::Test
{
protected:
    LocalServiceProcess service;
    ServiceClient http { service };
    std::string access = http.login (demoEmail, demoPassword).access;

    Answer info (const std::string& id, const std::string& platform)
    {
        return http.get ("/v1/download/" + id + "/" + platform, ServiceClient::bearer (access));
    }

    // A SHA-256 digest has 32 bytes, hence 64 hex digits. Capital letters are refused, so clients
    // can compare the text directly.
    bool isLowerHex64 (const std::string& s)
    {
        return s.size() == 64 && s.find_first_not_of ("0123456789abcdef") == std::string::npos;
    }
};

/** True when the archive holds exactly the listed paths: each entry is a listed path,
        a folder that leads to one, or lies inside a listed folder; and every listed path is there. */
::testing::AssertionResult holdsExactly (const std::vector<std::string>& entries, const std::set<std::string>& paths)
{
    // A listed path may be a file or a folder, and a folder's entry in a ZIP ends in a slash. A
    // folder must have an entry of its own; files inside it are not enough.
    for (const auto& path : paths)
        if (std::find (entries.begin(), entries.end(), path) == entries.end()
            && std::find (entries.begin(), entries.end(), path + "/") == entries.end())
            return ::testing::AssertionFailure() << "missing " << path;

    for (const auto& entry : entries)
    {
        // For the path "Brenta/Brenta.ens" the entry "Brenta/" is accepted as a folder leading to
        // it, while "Brenta/other.txt" is not. The slash added to the path keeps "Quilon.vst3x"
        // from passing as something inside "Quilon.vst3".
        bool accounted = false;
        for (const auto& path : paths)
            accounted = accounted || entry == path || entry.rfind (path + "/", 0) == 0
                        || (entry.back() == '/' && path.rfind (entry, 0) == 0);
        if (! accounted)
            return ::testing::AssertionFailure() << "unexpected entry " << entry;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (DownloadTest, NeedsAValidAccessToken)
{
    // An empty token would turn the last two refused cases into something other than a valid token
    // sent the wrong way.
    ASSERT_FALSE (access.empty());
    const std::vector<std::pair<const char*, std::string>> refused {
        { "no header", "" },
        { "unknown token", "Bearer not-a-token" },
        { "empty bearer", "Bearer " },
        { "other scheme", "Basic " + access },
        { "token without scheme", access },
    };
    for (const auto& [name, header] : refused)
    {
        const auto answer = http.get ("/v1/download/quilon/linux", header);
        EXPECT_EQ (answer.status, 401) << name;
        EXPECT_EQ (answer.errorCode(), "unauthorized") << name;
    }
    // The same product and platform work with the right header, so the refusals above are due to
    // the header alone.
    EXPECT_EQ (info ("quilon", "linux").status, 200);
}

TEST_F (DownloadTest, UnknownProductsAndMissingPackagesAre404)
{
    // The code tells an unknown product from a known one without a package for that platform.
    // "MAC" is refused because platform names are matched case-sensitively.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases {
        { "no-such-product", "linux", "not_found" },
        { "orsa", "linux", "no_package" }, // offered for mac only
        { "quilon", "windows", "no_package" },
        { "quilon", "MAC", "no_package" },
    };
    for (const auto& [id, platform, code] : cases)
    {
        const auto answer = info (id, platform);
        EXPECT_EQ (answer.status, 404) << id << "/" << platform;
        EXPECT_EQ (answer.errorCode(), code) << id << "/" << platform;
    }
}

TEST_F (DownloadTest, EveryDemoPackageMatchesItsAnnouncedSizeChecksumAndInstallList)
{
    const auto catalogue = http.get ("/v1/products?lang=en");
    ASSERT_EQ (catalogue.status, 200);
    int checked = 0;

    for (const auto& product : elementsOf (member (catalogue.json, "products")))
    {
        const auto id = stringOf (member (product, "id"));
        // The loop variable is a std::string and not a char pointer, so the comparison with the
        // item's platform compares text.
        for (const std::string platform : { "mac", "linux" })
        {
            // The paths the catalogue promises for this platform; the archive must hold these and
            // nothing else.
            std::set<std::string> paths;
            for (const auto& item : elementsOf (member (product, "install")))
                if (stringOf (member (item, "platform")) == platform)
                    paths.insert (stringOf (member (item, "path")));

            const auto answer = info (id, platform);
            // A product that installs nothing on this platform must have no package there either.
            if (paths.empty())
            {
                EXPECT_EQ (answer.status, 404) << id << "/" << platform;
                continue;
            }
            ASSERT_EQ (answer.status, 200) << id << "/" << platform << " " << answer.body;

            const auto url = stringOf (member (answer.json, "url"));
            const auto sha = stringOf (member (answer.json, "sha256"));
            // The slash after the base URL matters: without it, a longer port number that begins
            // with the same digits would pass too.
            EXPECT_EQ (url.rfind (service.baseUrl() + "/", 0), 0u) << url;
            EXPECT_TRUE (isLowerHex64 (sha)) << sha;
            ASSERT_TRUE (member (answer.json, "size").is_number_integer());

            const auto package = http.getUrl (url); // no token on purpose
            ASSERT_EQ (package.status, 200) << url;
            // Size and checksum are taken from the bytes received, so an announcement that does
            // not match its file is noticed.
            EXPECT_EQ (static_cast<int64_t> (package.body.size()), integerOf (member (answer.json, "size"))) << url;
            EXPECT_EQ (sha256Hex (package.body), sha) << url;

            const auto entries = zipEntries (package.body);
            ASSERT_FALSE (entries.empty()) << url << " is not a readable ZIP";
            EXPECT_TRUE (holdsExactly (entries, paths)) << id << "/" << platform;
            // Counted only after every ASSERT for this package has passed.
            ++checked;
        }
    }
    // A fixed count, so that a product or platform missing from the demo data is noticed instead
    // of shortening the loop. It has to change along with the demo catalogue.
    EXPECT_EQ (checked, 13) << "every demo product on each platform it offers";
}

TEST_F (DownloadTest, PackagesAreRebuiltIdentically)
{
    const auto first = info ("quilon-extra", "mac");
    ASSERT_EQ (first.status, 200);
    // While the package exists, asking again gives the same answer to the byte, including the URL.
    EXPECT_EQ (info ("quilon-extra", "mac").body, first.body);

    // With the cache folder gone the running service has to build the package again. The checksum
    // can only repeat if nothing that varies, such as the time of building, enters the archive.
    std::filesystem::remove_all (service.dataDir() + "/cache");
    const auto rebuilt = info ("quilon-extra", "mac");
    ASSERT_EQ (rebuilt.status, 200);
    EXPECT_EQ (stringOf (member (rebuilt.json, "sha256")), stringOf (member (first.json, "sha256")));
    EXPECT_EQ (integerOf (member (rebuilt.json, "size")), integerOf (member (first.json, "size")));
}

TEST_F (DownloadTest, VersionRaisedInTheDataFolderIsDownloadable)
{
    const auto path = service.dataDir() + "/catalogue.json";
    auto catalogue = readFile (path);
    // The test relies on this version belonging to "brenta"; if it stood for another product, the
    // URL below would not contain 1.1.0.
    const auto at = catalogue.find ("\"1.0.3\""); // brenta
    ASSERT_NE (at, std::string::npos);
    catalogue.replace (at, 7, "\"1.1.0\"");
    writeFile (path, catalogue);

    const auto answer = info ("brenta", "linux");
    ASSERT_EQ (answer.status, 200);
    const auto url = stringOf (member (answer.json, "url"));
    // The version is part of the URL, so a new version gets an address of its own.
    EXPECT_NE (url.find ("1.1.0"), std::string::npos) << url;

    const auto package = http.getUrl (url);
    ASSERT_EQ (package.status, 200);
    EXPECT_EQ (sha256Hex (package.body), stringOf (member (answer.json, "sha256")));
    EXPECT_TRUE (holdsExactly (zipEntries (package.body), { "Brenta/Brenta.ens" }));
}

TEST_F (DownloadTest, BrokenInstallListIsAServiceErrorNotACrash)
{
    const auto path = service.dataDir() + "/catalogue.json";
    // A path that climbs out of its folder, an absolute one, and two that name nothing in the
    // product's package folder.
    const std::vector<std::string> badPaths { "../service.db", "/etc/passwd", "Missing.vst3", "a/b/c.ens" };
    for (const auto& bad : badPaths)
    {
        // The path is pasted into the JSON text as it is, which works because none of them
        // contains a quote or a backslash.
        writeFile (path, R"({"products":[{"id":"broken","version":"1","platforms":["linux"],
                     "install":[{"platform":"linux","path":")"
                             + bad + R"(","to":"vst3"}]}]})");
        const auto answer = info ("broken", "linux");
        EXPECT_EQ (answer.status, 500) << bad;
        // The catalogue itself is valid here, so the error is the package's and not
        // "catalogue_unavailable".
        EXPECT_EQ (answer.errorCode(), "package_unavailable") << bad;
    }
}

TEST_F (DownloadTest, OnlyBuiltPackagesAreServed)
{
    // Builds one real package first, so the requests below are refused while the service does have
    // something to serve.
    const auto built = info ("fenwy", "mac");
    ASSERT_EQ (built.status, 200);

    // %2F stands for a slash and %2E for a dot, so two of these decode to paths that climb out of
    // the folder. The last one treats a package as if it were a folder.
    for (const auto* path : { "/packages/nothing.zip", "/packages/..%2Fservice.db", "/packages/%2E%2E%2Fcatalogue.json", "/packages/service.db", "/packages/", "/packages/fenwy-mac-1.1.0.zip/x" })
    {
        const auto answer = http.get (path);
        EXPECT_EQ (answer.status, 404) << path;
        EXPECT_EQ (answer.errorCode(), "not_found") << path;
    }
}

namespace
{
// Turns an announced URL into the path the client's get and getWith expect. The URL must begin
// with the service's base URL, as only its length is cut off.
std::string pathOf (const LocalServiceProcess& service, const std::string& url)
{
    return url.substr (service.baseUrl().size());
}
} // namespace

TEST_F (DownloadTest, RangeRequestsGetExactlyTheRequestedBytes)
{
    const auto announced = info ("quilon", "mac");
    ASSERT_EQ (announced.status, 200);
    const auto path = pathOf (service, stringOf (member (announced.json, "url")));

    // The request without a range is the reference: each part below is compared with a slice of
    // this body.
    const auto whole = http.get (path);
    ASSERT_EQ (whole.status, 200);
    const auto size = whole.body.size();
    // The fixed ranges below reach up to byte 100 from either end, so the package has to be longer
    // than that.
    ASSERT_GT (size, 200u);
    EXPECT_EQ (whole.header ("Content-Length"), std::to_string (size));
    EXPECT_EQ (whole.header ("Accept-Ranges"), "bytes");
    EXPECT_EQ (whole.header ("Content-Range"), "");

    // `first` and `last` are the expected byte positions, counted from 0 and both included, as in
    // the Content-Range header.
    struct Case
    {
        std::string range;
        size_t first, last;
    };
    const auto n = [] (size_t v) { return std::to_string (v); };
    // With a size of 1000, "bytes=-100" means the last 100 bytes, 900 to 999, and "bytes=-1005"
    // asks for more than there is and gives the whole file, still as 206.
    const std::vector<Case> parts {
        { "bytes=0-", 0, size - 1 },
        { "bytes=1-", 1, size - 1 },
        { "bytes=" + n (size / 2) + "-", size / 2, size - 1 },
        { "bytes=" + n (size - 1) + "-", size - 1, size - 1 },
        { "bytes=10-19", 10, 19 },
        { "bytes=0-0", 0, 0 },
        { "bytes=100-" + n (size + 1000), 100, size - 1 }, // an end beyond the file stops at its end
        { "bytes=-100", size - 100, size - 1 },
        { "bytes=-" + n (size + 5), 0, size - 1 },
    };
    for (const auto& c : parts)
    {
        const auto answer = http.getWith (path, { { "Range", c.range } });
        ASSERT_EQ (answer.status, 206) << c.range << " " << answer.body;
        // Both ends are included, hence the added one: 10-19 is ten bytes.
        EXPECT_EQ (answer.body, whole.body.substr (c.first, c.last - c.first + 1)) << c.range;
        EXPECT_EQ (answer.header ("Content-Range"), "bytes " + n (c.first) + "-" + n (c.last) + "/" + n (size)) << c.range;
        EXPECT_EQ (answer.header ("Content-Length"), n (c.last - c.first + 1)) << c.range;
    }

    // Several ranges at once are ignored: the whole file, as HTTP allows.
    const auto several = http.getWith (path, { { "Range", "bytes=0-1,4-5" } });
    EXPECT_EQ (several.status, 200);
    EXPECT_EQ (several.body, whole.body);
}

TEST_F (DownloadTest, UnsatisfiableRangesAre416)
{
    const auto announced = info ("fenwy", "linux");
    ASSERT_EQ (announced.status, 200);
    const auto path = pathOf (service, stringOf (member (announced.json, "url")));
    const auto size = static_cast<size_t> (integerOf (member (announced.json, "size")));
    const auto n = [] (size_t v) { return std::to_string (v); };

    // Positions count from 0, so in a file of 1000 bytes the last is 999 and a range starting at
    // 1000 has nothing to send. "bytes=-0" asks for the last zero bytes. It is wrapped in
    // std::string because a braced list needs elements of one type.
    for (const auto& range : { "bytes=" + n (size) + "-", "bytes=" + n (size + 100) + "-", "bytes=" + n (size) + "-" + n (size + 10), std::string ("bytes=-0") })
    {
        const auto answer = http.getWith (path, { { "Range", range } });
        EXPECT_EQ (answer.status, 416) << range;
        EXPECT_EQ (answer.errorCode(), "range_not_satisfiable") << range;
        // A star in place of the positions, followed by the real size, lets the client correct its
        // request.
        EXPECT_EQ (answer.header ("Content-Range"), "bytes */" + n (size)) << range;
    }

    // Ranges the HTTP library cannot read (other units too) are refused before they reach the package.
    for (const auto* range : { "bytes=5-3", "bytes=abc", "bytes=99999999999999999999-", "items=0-5" })
    {
        const auto answer = http.getWith (path, { { "Range", range } });
        EXPECT_EQ (answer.status, 416) << range;
        EXPECT_EQ (answer.errorCode(), "range_not_satisfiable") << range;
    }

    // The refusals must leave the package untouched: a plain request still gives the announced
    // bytes.
    const auto whole = http.get (path);
    EXPECT_EQ (whole.status, 200);
    EXPECT_EQ (sha256Hex (whole.body), stringOf (member (announced.json, "sha256")));
}

TEST_F (DownloadTest, APackageHasAStrongETagAndARangeIsServedOnlyOfTheFileItsIfRangeNames)
{
    const auto announced = info ("quilon", "mac");
    ASSERT_EQ (announced.status, 200);
    const auto path = pathOf (service, stringOf (member (announced.json, "url")));

    const auto whole = http.get (path);
    ASSERT_EQ (whole.status, 200);
    const auto etag = whole.header ("ETag");
    // More than two characters means there is something between the quotes.
    ASSERT_GT (etag.size(), 2u);
    EXPECT_EQ (etag.front(), '"'); // strong: no W/ in front
    EXPECT_EQ (etag.back(), '"');
    EXPECT_EQ (http.get (path).header ("ETag"), etag); // the same file, the same tag

    struct Case
    {
        std::string ifRange;
        int status;
    };
    // A range is served only when If-Range equals the current tag exactly. Anything else, a date
    // included, gives the whole file with 200, so a client never joins parts of two different
    // files.
    const std::vector<Case> cases {
        { etag, 206 },
        { "\"another-file\"", 200 },
        { "W/" + etag, 200 }, // a weak tag never matches for a range
        { "Tue, 01 Dec 2026 10:00:00 GMT", 200 },
    };
    const auto from = whole.body.size() / 2;
    for (const auto& c : cases)
    {
        const auto answer = http.getWith (path, { { "Range", "bytes=" + std::to_string (from) + "-" }, { "If-Range", c.ifRange } });
        EXPECT_EQ (answer.status, c.status) << c.ifRange;
        EXPECT_EQ (answer.body, c.status == 206 ? whole.body.substr (from) : whole.body) << c.ifRange;
        // The whole file comes with its tag too, so the client can use that tag for its next
        // range.
        EXPECT_EQ (answer.header ("ETag"), etag) << c.ifRange;
    }

    // A range past the end of another file is not refused: that file is sent whole.
    const auto past = http.getWith (path, { { "Range", "bytes=" + std::to_string (whole.body.size()) + "-" }, { "If-Range", "\"another-file\"" } });
    // Without If-Range the same range would give 416. Since the named file is not this one, the
    // range is dropped before its limits matter.
    EXPECT_EQ (past.status, 200);
    EXPECT_EQ (past.body, whole.body);
}
