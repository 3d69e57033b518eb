// Catalogue and news as the application reads them: languages, the demo data's coverage,
// token handling, and edits of the data folder while the service runs.

#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <set>

using namespace vlm;
using namespace vlm::test;

namespace
{
const Json& productById (const Json& products, const std::string& id)
{
    for (const auto& p : products["products"].items())
        if (p["id"].asString() == id)
            return p;
    static const Json none;
    return none;
}

bool hasItem (const Json& product, const std::string& platform, const std::string& to)
{
    for (const auto& item : product["install"].items())
        if (item["platform"].asString() == platform && item["to"].asString() == to)
            return true;
    return false;
}
} // namespace

TEST (CatalogueTest, TextsComeInTheRequestedLanguageOrEnglish)
{
    LocalServiceProcess service;
    ServiceClient http (service);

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
        ASSERT_EQ (answer.status, 200) << query;
        const auto& quilon = productById (answer.json, "quilon");
        EXPECT_EQ (quilon["tagline"].asString(), tagline) << query;
        EXPECT_TRUE (quilon["description"].isString()) << query;
        EXPECT_EQ (quilon["name"].asString(), "Quilon") << query;
    }
}

TEST (CatalogueTest, DemoCatalogueHasEverythingTheApplicationShows)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto answer = http.get ("/v1/products?lang=en");
    ASSERT_EQ (answer.status, 200);

    const std::set<std::string> keys { "vst3", "au", "app", "reaktor" };
    bool paid = false, macOnly = false, longDescription = false, application = false;
    std::set<std::string> ids;

    for (const auto& p : answer.json["products"].items())
    {
        const auto id = p["id"].asString();
        ids.insert (id);
        for (const auto* text : { "id", "name", "tagline", "description", "version", "image", "category" })
            EXPECT_TRUE (p[text].isString()) << id << " " << text;
        EXPECT_TRUE (p["price"]["cents"].isInteger()) << id;
        EXPECT_EQ (p["price"]["currency"].asString(), "EUR") << id;
        EXPECT_TRUE (p["for_sale"].isBool()) << id;
        EXPECT_TRUE (std::set<std::string> ({ "plugin", "reaktor", "app" }).count (p["category"].asString())) << id;

        std::set<std::string> platforms;
        for (const auto& platform : p["platforms"].items())
            platforms.insert (platform.asString());
        EXPECT_FALSE (platforms.empty()) << id;

        for (const auto& item : p["install"].items())
        {
            EXPECT_TRUE (platforms.count (item["platform"].asString())) << id;
            EXPECT_TRUE (keys.count (item["to"].asString())) << id << " " << item["to"].asString();
            EXPECT_FALSE (item["path"].asString().empty()) << id;
            EXPECT_FALSE (item["platform"].asString() == "linux" && item["to"].asString() == "au") << id;
        }

        paid = paid || p["price"]["cents"].asInt() > 0;
        macOnly = macOnly || platforms == std::set<std::string> { "mac" };
        longDescription = longDescription || p["description"].asString().size() > 400;
        application = application || hasItem (p, "linux", "app") || hasItem (p, "mac", "app");
    }

    for (const auto* id : { "quilon", "quilon-extra", "mirel-blk", "fenwy", "brenta" })
        EXPECT_TRUE (ids.count (id)) << id;
    for (const auto* id : { "mirel-blk", "fenwy", "brenta" })
        EXPECT_EQ (productById (answer.json, id)["category"].asString(), "reaktor") << id;
    for (const auto* id : { "quilon", "quilon-extra" })
    {
        const auto& p = productById (answer.json, id);
        EXPECT_TRUE (hasItem (p, "mac", "vst3") && hasItem (p, "mac", "au") && hasItem (p, "linux", "vst3")) << id;
    }
    EXPECT_TRUE (paid);
    EXPECT_TRUE (macOnly);
    EXPECT_TRUE (longDescription);
    EXPECT_TRUE (application);
}

TEST (CatalogueTest, CatalogueAndNewsIgnoreTheBearerToken)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto tokens = http.login (demoEmail, demoPassword);

    for (const auto* path : { "/v1/products?lang=fr", "/v1/news" })
    {
        const auto anonymous = http.get (path);
        ASSERT_EQ (anonymous.status, 200) << path;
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

    const auto& news = answer.json["news"].items();
    ASSERT_GE (news.size(), 3u);
    bool withLink = false, withoutLink = false;
    for (size_t i = 0; i < news.size(); ++i)
    {
        const auto& n = news[i];
        EXPECT_TRUE (n["id"].isString() && n["title"].isString() && n["body"].isString());
        EXPECT_TRUE (n["created_at"].isInteger());
        if (i > 0)
        {
            EXPECT_GT (news[i - 1]["created_at"].asInt(), n["created_at"].asInt());
        }
        const auto url = n["url"].asString();
        EXPECT_TRUE (n["url"].isString());
        EXPECT_TRUE (url.empty() || url.rfind ("https://", 0) == 0) << url;
        withLink = withLink || ! url.empty();
        withoutLink = withoutLink || url.empty();
    }
    EXPECT_TRUE (withLink);
    EXPECT_TRUE (withoutLink);

    const auto french = http.get ("/v1/news?lang=fr");
    ASSERT_FALSE (french.json["news"].items().empty());
    EXPECT_EQ (french.json["news"].items()[0]["title"].asString(), "Quilon Extra 2.0 est disponible");
}

TEST (CatalogueTest, NewsInAnyFileOrderAreServedNewestFirst)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    writeFile (service.dataDir() + "/news.json",
               R"({"news":[{"id":"old","title":"Old","body":"","url":"","created_at":100},
                           {"id":"new","title":{"de":"Neu"},"body":"","url":"","created_at":300},
                           {"id":"mid","title":"Mid","body":"","url":"","created_at":200}]})");

    const auto answer = http.get ("/v1/news");
    const auto& news = answer.json["news"].items();
    ASSERT_EQ (news.size(), 3u);
    EXPECT_EQ (news[0]["id"].asString(), "new");
    EXPECT_EQ (news[0]["title"].asString(), "Neu") << "a text with neither the language nor English falls back to what exists";
    EXPECT_EQ (news[1]["id"].asString(), "mid");
    EXPECT_EQ (news[2]["id"].asString(), "old");
}

TEST (CatalogueTest, EditedCatalogueIsServedAtTheNextRequest)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto path = service.dataDir() + "/catalogue.json";
    const auto original = readFile (path);

    auto edited = original;
    const auto at = edited.find ("\"1.2.0\"");
    ASSERT_NE (at, std::string::npos);
    edited.replace (at, 7, "\"1.3.0\"");
    writeFile (path, edited);
    EXPECT_EQ (productById (http.get ("/v1/products?lang=en").json, "quilon")["version"].asString(), "1.3.0");

    // A broken file is an error of the service, not a crash, and a repaired one is served again.
    writeFile (path, "{\"products\": [");
    const auto broken = http.get ("/v1/products?lang=en");
    EXPECT_EQ (broken.status, 500);
    EXPECT_EQ (broken.errorCode(), "catalogue_unavailable");

    writeFile (path, original);
    EXPECT_EQ (productById (http.get ("/v1/products?lang=en").json, "quilon")["version"].asString(), "1.2.0");
}

TEST (CatalogueTest, ExistingDataFolderIsKeptAcrossRestarts)
{
    // A second service on the same folder must not overwrite edits with the demo data.
    LocalServiceProcess first;
    ServiceClient http (first);
    writeFile (first.dataDir() + "/catalogue.json", R"({"products":[{"id":"only","name":"Only"}]})");
    EXPECT_EQ (http.get ("/v1/products").json["products"].items().size(), 1u);

    LocalServiceProcess second ({ "--data", first.dataDir(), "--demo-email", "" });
    const auto answer = ServiceClient (second).get ("/v1/products");
    ASSERT_EQ (answer.json["products"].items().size(), 1u);
    EXPECT_EQ (answer.json["products"].items()[0]["id"].asString(), "only");
}

TEST (CatalogueTest, MissingOrBrokenDataFilesAreServiceErrors)
{
    LocalServiceProcess service;
    ServiceClient http (service);
    const auto access = ServiceClient::bearer (http.login (demoEmail, demoPassword).access);

    struct Case
    {
        const char* file;
        std::string content;
        const char* path;
        const char* code;
    };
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
        const auto original = readFile (path);
        writeFile (path, c.content);
        const auto answer = http.get (c.path, access);
        EXPECT_EQ (answer.status, 500) << c.file << ": " << c.content;
        EXPECT_EQ (answer.errorCode(), c.code) << c.file << ": " << c.content;
        writeFile (path, original);
        EXPECT_EQ (http.get (c.path, access).status, 200) << "served again once repaired";
    }
}
