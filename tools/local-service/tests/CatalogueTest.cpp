// Catalogue and news as the application reads them: languages, the demo data's coverage,
// token handling, edits of the data folder while the service runs, and the sizes of each
// product's package.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace vlm;
using namespace vlm::test;

namespace
{
// Scans in order and returns a reference into `products`, so the parsed answer must outlive every
// use of the result.
const Json& productById (const Json& products, const std::string& id)
{
    for (const auto& p : elementsOf (member (products, "products")))
        if (stringOf (member (p, "id")) == id)
            return p;
    // The function returns a reference, so the value for an unknown id has to be static; a local
    // one would be destroyed on return.
    static const Json none;
    return none;
}

// Platform and target must match within the same install item: a product with a mac "app" and a
// linux "vst3" does not count as having a linux "app".
bool hasItem (const Json& product, const std::string& platform, const std::string& to)
{
    for (const auto& item : elementsOf (member (product, "install")))
        if (stringOf (member (item, "platform")) == platform && stringOf (member (item, "to")) == to)
            return true;
    return false;
}
} // namespace

TEST (CatalogueTest, TextsComeInTheRequestedLanguageOrEnglish)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    // English is expected for a language the texts lack ("it"), for no query at all, and for "FR",
    // because language codes are matched case-sensitively.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "?lang=fr", "Une saturation bande chaleureuse, en un seul bouton" },
        { "?lang=en", "Warm tape saturation with a single knob" },
        { "?lang=es", "Saturación de cinta cálida con un solo mando" },
        { "?lang=de", "Warme Bandsättigung mit einem einzigen Regler" },
        { "?lang=it", "Warm tape saturation with a single knob" },
        { "?lang=FR", "Warm tape saturation with a single knob" },
        { "", "Warm tape saturation with a single knob" },
    };

    for (const auto& [query, tagline] : cases)
    {
        const auto answer = http.get ("/v1/products" + query);
        // ASSERT ends the test at the first failed request, while the EXPECT checks below let the
        // remaining fields and languages still be reported.
        ASSERT_EQ (answer.status, 200) << query;
        // The reference points into `answer`, which lives until the end of this iteration.
        const auto& quilon = productById (answer.json, "quilon");
        EXPECT_EQ (stringOf (member (quilon, "tagline")), tagline) << query;
        EXPECT_TRUE (member (quilon, "description").is_string()) << query;
        EXPECT_EQ (stringOf (member (quilon, "name")), "Quilon") << query;
    }
}

TEST (CatalogueTest, DemoCatalogueHasEverythingTheApplicationShows)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto answer = http.get ("/v1/products?lang=en");
    ASSERT_EQ (answer.status, 200);

    const std::set<std::string> keys { "vst3", "au", "app", "reaktor" };
    // Each flag becomes true as soon as one product shows the feature. They are judged after the
    // loop, since no single product has to show them all.
    bool paid = false, macOnly = false, longDescription = false, application = false;
    std::set<std::string> ids;

    for (const auto& p : elementsOf (member (answer.json, "products")))
    {
        const auto id = stringOf (member (p, "id"));
        ids.insert (id);
        // These fields are required of every product, and the id and field name in the message
        // tell which one failed.
        for (const auto* text : { "id", "name", "tagline", "description", "version", "image", "category" })
            EXPECT_TRUE (member (p, text).is_string()) << id << " " << text;
        // The price is a whole number of cents, so a fractional value such as 19.0 in the JSON
        // would fail here even though it is a number.
        EXPECT_TRUE (member (member (p, "price"), "cents").is_number_integer()) << id;
        EXPECT_EQ (stringOf (member (member (p, "price"), "currency")), "EUR") << id;
        EXPECT_TRUE (member (p, "for_sale").is_boolean()) << id;
        EXPECT_TRUE (std::set<std::string> ({ "plugin", "reaktor", "app" }).count (stringOf (member (p, "category")))) << id;

        std::set<std::string> platforms;
        for (const auto& platform : elementsOf (member (p, "platforms")))
            platforms.insert (stringOf (platform));
        EXPECT_FALSE (platforms.empty()) << id;

        for (const auto& item : elementsOf (member (p, "install")))
        {
            // An install item may only name a platform the product itself lists. The set is
            // therefore filled before this loop starts.
            EXPECT_TRUE (platforms.count (stringOf (member (item, "platform")))) << id;
            EXPECT_TRUE (keys.count (stringOf (member (item, "to")))) << id << " " << stringOf (member (item, "to"));
            EXPECT_FALSE (stringOf (member (item, "path")).empty()) << id;
            // Audio Units exist on Apple systems only, so an "au" target on linux would be an
            // entry nobody could install.
            EXPECT_FALSE (stringOf (member (item, "platform")) == "linux" && stringOf (member (item, "to")) == "au") << id;
        }

        paid = paid || integerOf (member (member (p, "price"), "cents")) > 0;
        // Set equality means mac and nothing else: a product offered for both mac and linux leaves
        // the flag as it was.
        macOnly = macOnly || platforms == std::set<std::string> { "mac" };
        // The length is counted in UTF-8 bytes, so an accented letter counts for more than one.
        longDescription = longDescription || stringOf (member (p, "description")).size() > 400;
        application = application || hasItem (p, "linux", "app") || hasItem (p, "mac", "app");
    }

    // Other tests ask for some of these ids by name, so renaming a demo product means changing
    // those tests too.
    for (const auto* id : { "quilon", "quilon-extra", "mirel-blk", "fenwy", "brenta" })
        EXPECT_TRUE (ids.count (id)) << id;
    for (const auto* id : { "mirel-blk", "fenwy", "brenta" })
        EXPECT_EQ (stringOf (member (productById (answer.json, id), "category")), "reaktor") << id;
    for (const auto* id : { "quilon", "quilon-extra" })
    {
        const auto& p = productById (answer.json, id);
        // All three items are required together; a product that has "vst3" for mac but not for
        // linux fails.
        EXPECT_TRUE (hasItem (p, "mac", "vst3") && hasItem (p, "mac", "au") && hasItem (p, "linux", "vst3")) << id;
    }
    // With these four the demo data must hold at least one paid product, one for mac alone, one
    // with a long description and one that installs an application.
    EXPECT_TRUE (paid);
    EXPECT_TRUE (macOnly);
    EXPECT_TRUE (longDescription);
    EXPECT_TRUE (application);
}

TEST (CatalogueTest, CatalogueAndNewsIgnoreTheBearerToken)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    // The login is real, so the first comparison below runs with a token the service itself has
    // just issued.
    const auto tokens = http.login (demoEmail, demoPassword);

    for (const auto* path : { "/v1/products?lang=fr", "/v1/news" })
    {
        const auto anonymous = http.get (path);
        ASSERT_EQ (anonymous.status, 200) << path;
        // Whole bodies are compared, so any field that varied with the account would show. The
        // unknown token on the next line must not lead to a 401 either, as it does for downloads.
        EXPECT_EQ (http.get (path, ServiceClient::bearer (tokens.access)).body, anonymous.body) << path;
        EXPECT_EQ (http.get (path, "Bearer not-a-token").body, anonymous.body) << path;
    }
}

TEST (CatalogueTest, NewsAreNewestFirstWithHttpsOrEmptyLinks)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto answer = http.get ("/v1/news");
    ASSERT_EQ (answer.status, 200);

    const auto& news = elementsOf (member (answer.json, "news"));
    // Several items are needed for the order check below to mean anything; with one item the
    // comparison would not run at all.
    ASSERT_GE (news.size(), 3u);
    bool withLink = false, withoutLink = false;
    for (size_t i = 0; i < news.size(); ++i)
    {
        const auto& n = news[i];
        EXPECT_TRUE (member (n, "id").is_string() && member (n, "title").is_string() && member (n, "body").is_string());
        EXPECT_TRUE (member (n, "created_at").is_number_integer());
        // The first item has no predecessor, so comparing starts at index 1.
        if (i > 0)
        {
            // The comparison is strict: two demo items with the same time would fail, because
            // their order would not be settled by the time alone.
            EXPECT_GT (integerOf (member (news[i - 1], "created_at")), integerOf (member (n, "created_at")));
        }
        const auto url = stringOf (member (n, "url"));
        EXPECT_TRUE (member (n, "url").is_string());
        EXPECT_TRUE (url.empty() || url.rfind ("https://", 0) == 0) << url;
        withLink = withLink || ! url.empty();
        withoutLink = withoutLink || url.empty();
    }
    // Both kinds of item must occur in the demo data, otherwise one half of the link rule above
    // would go untested.
    EXPECT_TRUE (withLink);
    EXPECT_TRUE (withoutLink);

    const auto french = http.get ("/v1/news?lang=fr");
    // Checked with ASSERT because the next line takes element 0, which an empty list does not
    // have.
    ASSERT_FALSE (elementsOf (member (french.json, "news")).empty());
    EXPECT_EQ (stringOf (member (elementsOf (member (french.json, "news"))[0], "title")), "Quilon Extra 2.0 est disponible");
}

TEST (CatalogueTest, NewsInAnyFileOrderAreServedNewestFirst)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    // The stored times run 100, 300, 200. Serving the file as it stands gives old, new, mid and
    // reversing it gives mid, new, old, so only sorting by time gives the expected new, mid, old.
    writeFile (service.dataDir() + "/news.json",
               R"({"news":[{"id":"old","title":"Old","body":"","url":"","created_at":100},
                           {"id":"new","title":{"de":"Neu"},"body":"","url":"","created_at":300},
                           {"id":"mid","title":"Mid","body":"","url":"","created_at":200}]})");

    const auto answer = http.get ("/v1/news");
    const auto& news = elementsOf (member (answer.json, "news"));
    // The size is settled before the indexed reads below.
    ASSERT_EQ (news.size(), 3u);
    EXPECT_EQ (stringOf (member (news[0], "id")), "new");
    EXPECT_EQ (stringOf (member (news[0], "title")), "Neu") << "a text with neither the language nor English falls back to what exists";
    EXPECT_EQ (stringOf (member (news[1], "id")), "mid");
    EXPECT_EQ (stringOf (member (news[2], "id")), "old");
}

TEST (CatalogueTest, EditedCatalogueIsServedAtTheNextRequest)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto path = service.dataDir() + "/catalogue.json";
    // The untouched text is kept for the repair at the end, and the edit is made on a copy.
    const auto original = readFile (path);

    auto edited = original;
    // The quotes are part of the search, so a longer version that merely contains 1.2.0 is not
    // hit. The first match is replaced, and the lookup by id below confirms that it belonged to
    // "quilon".
    const auto at = edited.find ("\"1.2.0\"");
    ASSERT_NE (at, std::string::npos);
    // Seven characters are the five of the version and its two quotes, so the JSON around them
    // stays intact.
    edited.replace (at, 7, "\"1.3.0\"");
    writeFile (path, edited);
    // There is no restart and no pause between writing and asking: the very next request has to
    // show the edit. The temporary answer lives until the whole expression is evaluated, so the
    // reference into it stays valid.
    EXPECT_EQ (stringOf (member (productById (http.get ("/v1/products?lang=en").json, "quilon"), "version")), "1.3.0");

    // A broken file is an error of the service, not a crash, and a repaired one is served again.
    writeFile (path, "{\"products\": [");
    // The text stops inside the array, so it cannot be parsed. The version served a moment ago
    // must not be returned in its place.
    const auto broken = http.get ("/v1/products?lang=en");
    EXPECT_EQ (broken.status, 500);
    EXPECT_EQ (broken.errorCode(), "catalogue_unavailable");

    writeFile (path, original);
    // The old version number shows that the restored file was read again and that the failed
    // request left no lasting error.
    EXPECT_EQ (stringOf (member (productById (http.get ("/v1/products?lang=en").json, "quilon"), "version")), "1.2.0");
}

TEST (CatalogueTest, ExistingDataFolderIsKeptAcrossRestarts)
{
    // A second service on the same folder must not overwrite edits with the demo data.
    LocalServiceProcess first;
    // `first` keeps running while `second` uses its folder. Locals are destroyed in reverse order,
    // so `second` goes before the process whose folder it borrows.
    ServiceClient http (first);
    writeFile (first.dataDir() + "/catalogue.json", R"({"products":[{"id":"only","name":"Only"}]})");
    // Confirms that the edit is in force before the second service starts; a later difference then
    // comes from that start.
    EXPECT_EQ (elementsOf (member (http.get ("/v1/products").json, "products")).size(), 1u);

    LocalServiceProcess second ({ "--data", first.dataDir(), "--demo-email", "" });
    // The client is a temporary, but the answer is held by value and remains usable after it is
    // gone.
    const auto answer = ServiceClient (second).get ("/v1/products");
    // One product, and the right id below: demo data written over the edit would give more
    // products and other ids.
    ASSERT_EQ (elementsOf (member (answer.json, "products")).size(), 1u);
    EXPECT_EQ (stringOf (member (elementsOf (member (answer.json, "products"))[0], "id")), "only");
}

TEST (CatalogueTest, MissingOrBrokenDataFilesAreServiceErrors)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    // One case goes through the download path, which needs a token. The same header is sent for
    // the catalogue and the news, which ignore it.
    const auto access = ServiceClient::bearer (http.login (demoEmail, demoPassword).access);

    // One way to spoil a data file, the request that needs this file, and the error code that
    // request must then give.
    struct Case
    {
        const char* file;
        std::string content;
        const char* path;
        const char* code;
    };
    // The contents cover text that is not JSON, an array cut short, an empty file, and valid JSON
    // of the wrong shape: "products" as an object, and a news file without "news". The last kind
    // must fail as well instead of being served as an empty list.
    const std::vector<Case> cases {
        { "catalogue.json", "not json", "/v1/products", "catalogue_unavailable" },
        { "catalogue.json", R"({"products":{}})", "/v1/products", "catalogue_unavailable" },
        { "catalogue.json", "", "/v1/download/quilon/mac", "catalogue_unavailable" },
        { "news.json", R"({"items":[]})", "/v1/news", "news_unavailable" },
        { "news.json", "[", "/v1/news", "news_unavailable" },
    };

    for (const auto& c : cases)
    {
        const auto path = service.dataDir() + "/" + c.file;
        // The good text is read anew for each case. This works because every round puts it back
        // before the next one begins.
        const auto original = readFile (path);
        writeFile (path, c.content);
        const auto answer = http.get (c.path, access);
        // EXPECT and not ASSERT, so that after a mismatch the file is still restored and the next
        // case starts from good data.
        EXPECT_EQ (answer.status, 500) << c.file << ": " << c.content;
        EXPECT_EQ (answer.errorCode(), c.code) << c.file << ": " << c.content;
        writeFile (path, original);
        // Asks the same path again, so that an error remembered from the broken file would show.
        EXPECT_EQ (http.get (c.path, access).status, 200) << "served again once repaired";
    }
}

TEST (CatalogueTest, DemoNewsComeInEachOfTheFourLanguages)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    // Reads the stored file directly, because the service returns a single text per field and a
    // missing translation would be hidden by its fallback to another language.
    const auto file = parseJson (readFile (service.dataDir() + "/news.json"));
    ASSERT_TRUE (file.has_value());
    const auto& stored = elementsOf (member (*file, "news"));
    ASSERT_GE (stored.size(), 3u);

    const std::vector<std::string> languages { "en", "fr", "es", "de" };
    for (const auto& item : stored)
    {
        for (const auto* field : { "title", "body" })
        {
            // A set drops duplicates, so it reaches four entries only if the four texts all
            // differ. A French text copied from the English one would leave three.
            std::set<std::string> texts;
            for (const auto& lang : languages)
            {
                const auto& text = stringOf (member (member (item, field), lang));
                EXPECT_FALSE (text.empty()) << stringOf (member (item, "id")) << " " << field << " " << lang;
                texts.insert (text);
            }
            EXPECT_EQ (texts.size(), languages.size()) << stringOf (member (item, "id")) << " " << field << ": each language its own text";
        }
    }

    for (const auto& lang : languages)
    {
        const auto answer = http.get ("/v1/news?lang=" + lang);
        ASSERT_EQ (answer.status, 200) << lang;
        const auto& served = elementsOf (member (answer.json, "news"));
        // Every stored item must be served in each language, whether or not its text is
        // translated.
        ASSERT_EQ (served.size(), stored.size()) << lang;
        for (const auto& n : served)
        {
            const auto id = stringOf (member (n, "id"));
            // Items are matched by id, not by position, because the service sorts them by time
            // while the file may hold them in another order. The explicit return type keeps the
            // lambda from copying the item it finds.
            const auto& original = [&]() -> const Json& {
                for (const auto& s : stored)
                    if (stringOf (member (s, "id")) == id)
                        return s;
                static const Json none;
                return none;
            }();
            // The expected text is read under exactly this language, so a fallback to English
            // would fail for the other three.
            EXPECT_EQ (stringOf (member (n, "title")), stringOf (member (member (original, "title"), lang))) << lang << " " << id;
            EXPECT_EQ (stringOf (member (n, "body")), stringOf (member (member (original, "body"), lang))) << lang << " " << id;
        }
    }
}

TEST (CatalogueTest, NewsTextsAreChosenExactlyAsProductTextsAre)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    // The same text shapes as a product's tagline and as a news title.
    const std::vector<std::pair<std::string, Json>> shapes {
        { "all", Json { { "en", "Hello" }, { "fr", "Bonjour" }, { "es", "Hola" }, { "de", "Hallo" } } },
        { "english-and-german", Json { { "de", "Hallo" }, { "en", "Hello" } } },
        { "german-only", Json { { "de", "Hallo" } } },
        { "plain", "Just text" },
        { "none", Json::object() },
    };
    Json products = Json::array(), news = Json::array();
    // The time falls by one with each item, 1000 down to 996, so newest first is the same as the
    // order of `shapes` and the checks below can go by index.
    int64_t time = 1000;
    for (const auto& [id, text] : shapes)
    {
        products.push_back ({ { "id", id }, { "name", id }, { "tagline", text }, { "description", "" } });
        // Title and body get the same text, so both fields can be compared with one expected
        // value.
        news.push_back ({ { "id", id }, { "title", text }, { "body", text }, { "url", "" }, { "created_at", time-- } });
    }
    // The inner braces form a key and value pair, which makes the outer ones an object with the
    // single key "products".
    writeFile (service.dataDir() + "/catalogue.json", dumpJson (Json { { "products", products } }));
    writeFile (service.dataDir() + "/news.json", dumpJson (Json { { "news", news } }));

    // The columns follow the order of `shapes`. For "es" the second shape has no Spanish and gives
    // "Hello", the third has no English either and gives "Hallo", the plain string is returned as
    // it is, and the empty table gives an empty text.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected {
        { "?lang=fr", { "Bonjour", "Hello", "Hallo", "Just text", "" } },
        { "?lang=es", { "Hola", "Hello", "Hallo", "Just text", "" } },
        { "?lang=de", { "Hallo", "Hallo", "Hallo", "Just text", "" } },
        { "?lang=en", { "Hello", "Hello", "Hallo", "Just text", "" } },
        { "?lang=it", { "Hello", "Hello", "Hallo", "Just text", "" } },
        { "?lang=FR", { "Hello", "Hello", "Hallo", "Just text", "" } },
        { "", { "Hello", "Hello", "Hallo", "Just text", "" } },
    };
    for (const auto& [query, texts] : expected)
    {
        const auto productAnswer = http.get ("/v1/products" + query);
        const auto newsAnswer = http.get ("/v1/news" + query);
        ASSERT_EQ (productAnswer.status, 200) << query;
        ASSERT_EQ (newsAnswer.status, 200) << query;
        const auto& served = elementsOf (member (newsAnswer.json, "news"));
        // Guards the indexed access to `served` below, which relies on one news item for each
        // shape.
        ASSERT_EQ (served.size(), shapes.size()) << query;
        for (size_t i = 0; i < shapes.size(); ++i)
        {
            const auto& id = shapes[i].first;
            EXPECT_EQ (stringOf (member (served[i], "id")), id) << query;
            EXPECT_EQ (stringOf (member (served[i], "title")), texts[i]) << query << " " << id;
            EXPECT_EQ (stringOf (member (served[i], "body")), texts[i]) << query << " " << id;
            // The product is looked up by id, so this test says nothing about the order of
            // products, unlike the news above.
            EXPECT_EQ (stringOf (member (productById (productAnswer.json, id), "tagline")), texts[i]) << query << " " << id;
        }
    }
}

TEST (CatalogueTest, ProductsCarryTheSizesOfTheirPackage)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto access = ServiceClient::bearer (http.login (demoEmail, demoPassword).access);

    // Pairs a catalogue query with the platform whose downloads its sizes are compared with.
    struct PlatformCase
    {
        const char* query;
        const char* platform; // whose packages the sizes describe; nullptr: none
    };
    // Without a platform in the query the sizes describe linux. An unknown platform is not an
    // error: the catalogue is still served with 200, but without sizes.
    const PlatformCase cases[] = {
        { "/v1/products?lang=fr", "linux" },
        { "/v1/products?lang=en&platform=linux", "linux" },
        { "/v1/products?lang=en&platform=mac", "mac" },
        { "/v1/products?lang=en&platform=windows", nullptr },
    };
    for (const auto& c : cases)
    {
        // Adds the query to every failure message in this round, since the messages below name
        // only the product.
        SCOPED_TRACE (c.query);
        const auto catalogue = http.get (c.query);
        ASSERT_EQ (catalogue.status, 200);
        int described = 0;
        for (const auto& product : elementsOf (member (catalogue.json, "products")))
        {
            const auto& id = stringOf (member (product, "id"));
            const auto& package = member (product, "package");
            // The download information is the reference for the sizes. With no platform nothing is
            // requested, and the default Answer takes the branch for a product without a package.
            const auto info = c.platform != nullptr ? http.get ("/v1/download/" + id + "/" + c.platform, access) : Answer {};
            if (info.status != 200)
            {
                // A product that cannot be downloaded for this platform must carry no sizes,
                // neither zeros nor those of another platform.
                EXPECT_TRUE (package.is_null()) << id << " has no package here, yet sizes: " << package.dump();
                continue;
            }
            ASSERT_TRUE (package.is_object()) << id;
            // Exactly two members, "size" and "installed_size", so adding a third means changing
            // this test.
            EXPECT_EQ (package.size(), 2u) << package.dump();
            EXPECT_EQ (integerOf (member (package, "size")), integerOf (member (info.json, "size"))) << id;

            const auto zip = http.getUrl (stringOf (member (info.json, "url")));
            // The installed size is worked out from the archive itself, as the sum of the unpacked
            // sizes of its items. For items of 300 and 700 bytes it must be 1000, however small
            // the ZIP is.
            int64_t unpacked = 0;
            for (const auto& item : zipItems (zip.body))
                unpacked += static_cast<int64_t> (item.size);
            EXPECT_GT (unpacked, 0) << id;
            EXPECT_EQ (integerOf (member (package, "installed_size")), unpacked) << id;
            ++described;
        }
        // At least one product must have been compared where sizes are due, and none where they
        // are not. Without this, a service that offered no packages would pass by skipping every
        // product.
        EXPECT_EQ (described > 0, c.platform != nullptr);
    }
}

TEST (CatalogueTest, PackageSizesFollowARepublishedPackageAndKeepRevalidationWorking)
{
    LocalServiceProcess service;
    ServiceClient http (service);

    const auto first = http.get ("/v1/products?lang=en");
    ASSERT_EQ (first.status, 200);
    const auto tag = first.header ("ETag");
    ASSERT_FALSE (tag.empty());
    // As long as nothing has changed, sending the tag back gives 304, so the client may keep the
    // list it already has.
    EXPECT_EQ (http.getWith ("/v1/products?lang=en", { { "If-None-Match", tag } }).status, 304);
    // Held by value, so it can still be compared after the catalogue has been fetched again.
    const auto before = member (productById (first.json, "quilon"), "package");
    ASSERT_TRUE (before.is_object());

    // A new version whose plug-in grew by 1000 bytes.
    const auto sources = std::filesystem::path (service.dataDir()) / "packages/quilon/linux/Quilon.vst3";
    // The file goes inside the plug-in's folder, which is packed as a whole, so it reaches the
    // package without a change to the install list.
    writeFile ((sources / "added.bin").string(), std::string (1000, 'x'));
    auto catalogue = readFile (service.dataDir() + "/catalogue.json");
    catalogue.replace (catalogue.find ("\"1.2.0\""), 7, "\"1.3.0\"");
    writeFile (service.dataDir() + "/catalogue.json", catalogue);

    // Sends the tag of the old list. It must no longer match, otherwise the client would go on
    // showing the old sizes.
    const auto second = http.getWith ("/v1/products?lang=en", { { "If-None-Match", tag } });
    ASSERT_EQ (second.status, 200);
    EXPECT_NE (second.header ("ETag"), tag);
    const auto after = member (productById (second.json, "quilon"), "package");
    // Unpacked sizes simply add up, so the growth is exactly the 1000 bytes of the new file.
    EXPECT_EQ (integerOf (member (after, "installed_size")), integerOf (member (before, "installed_size")) + 1000);
    // The archive's own growth depends on how well the file compresses, so it is only required to
    // be larger; even a well compressed file adds an entry to the ZIP.
    EXPECT_GT (integerOf (member (after, "size")), integerOf (member (before, "size")));
    // The new tag has to work for revalidation in its turn, which it would not if it differed from
    // one request to the next.
    EXPECT_EQ (http.getWith ("/v1/products?lang=en", { { "If-None-Match", second.header ("ETag") } }).status, 304);
}
