#include "Catalogue.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vlm
{

namespace
{
    /** A text field as shown in one language: the language's entry, else English, else the first one. */
    Json localised (const Json& value, const std::string& lang)
    {
        if (! value.isObject())
            return value;
        for (const auto* key : { lang.c_str(), "en" })
            if (value[key].isString())
                return value[key];
        for (const auto& m : value.members())
            if (m.second.isString())
                return m.second;
        return Json ("");
    }

    Json localiseFields (const Json& entry, std::initializer_list<const char*> fields, const std::string& lang)
    {
        Json out = entry;
        for (const auto* field : fields)
            if (entry.has (field))
                out.set (field, localised (entry[field], lang));
        return out;
    }
} // namespace

Catalogue::Catalogue (std::string dir) : dataDir (std::move (dir)) {}

std::string Catalogue::supportedLang (const std::string& lang)
{
    return (lang == "fr" || lang == "es" || lang == "de") ? lang : "en";
}

std::optional<Json> Catalogue::readList (const std::string& file, const std::string& member) const
{
    std::ifstream in (dataDir + "/" + file, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();

    Json root;
    if (! Json::parse (text.str(), root) || ! root[member].isArray())
        return std::nullopt;
    return root[member];
}

std::optional<Json> Catalogue::products (const std::string& lang) const
{
    const auto list = readList ("catalogue.json", "products");
    if (! list)
        return std::nullopt;

    const auto language = supportedLang (lang);
    Json products = Json::array();
    for (const auto& p : list->items())
        if (p.isObject())
            products.push (localiseFields (p, { "name", "tagline", "description" }, language));

    return Json::object().set ("products", products);
}

std::optional<Json> Catalogue::news (const std::string& lang) const
{
    const auto list = readList ("news.json", "news");
    if (! list)
        return std::nullopt;

    const auto language = supportedLang (lang);
    std::vector<Json> items;
    for (const auto& n : list->items())
        if (n.isObject())
            items.push_back (localiseFields (n, { "title", "body" }, language));

    std::stable_sort (items.begin(), items.end(), [] (const Json& a, const Json& b) {
        return a["created_at"].asInt() > b["created_at"].asInt();
    });

    return Json::object().set ("news", Json (Json::Array (items.begin(), items.end())));
}

std::optional<Json> Catalogue::findProduct (const std::string& id) const
{
    const auto list = readList ("catalogue.json", "products");
    if (! list)
        return std::nullopt;
    for (const auto& p : list->items())
        if (p["id"].isString() && p["id"].asString() == id)
            return p;
    return std::nullopt;
}

} // namespace vlm
