/*
 * Reads lists from JSON files on demand and cuts their texts down to one language. Product
 * requests go through storedProducts, which joins the file's list with what the callback returns;
 * news comes straight from readList. products and news localise copies of the entries, while
 * findProduct hands one back unlocalised. An empty optional from readList travels up unchanged, so
 * a caller can tell an unreadable file from an empty list.
 */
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
        if (! value.is_object())
            return value;
        // For "de" and an entry holding "fr" and "en", the first pass finds no string and the
        // second returns the English text.
        for (const auto* key : { lang.c_str(), "en" })
            if (member (value, key).is_string())
                return member (value, key);
        for (const auto& text : value)
            if (text.is_string())
                return text;
        // An object without a single string becomes an empty text, so the field stays a string in
        // the answer.
        return "";
    }

    Json localiseFields (const Json& entry, std::initializer_list<const char*> fields, const std::string& lang)
    {
        // Works on a copy, so fields outside the list, such as an id, pass through as stored.
        Json out = entry;
        for (const auto* field : fields)
            if (entry.contains (field))
                out[field] = localised (entry[field], lang);
        return out;
    }
} // namespace

Catalogue::Catalogue (std::string dir) : dataDir (std::move (dir)) {}

std::string Catalogue::supportedLang (const std::string& lang)
{
    return (lang == "fr" || lang == "es" || lang == "de") ? lang : "en";
}

std::optional<Json> Catalogue::readList (const std::string& file, const std::string& key) const
{
    std::ifstream in (dataDir + "/" + file, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();

    const auto root = parseJson (text.str());
    if (! root || ! vlm::member (*root, key).is_array())
        return std::nullopt;
    return vlm::member (*root, key);
}

void Catalogue::addProducts (std::function<Json()> extraProducts)
{
    extra = std::move (extraProducts);
}

std::optional<Json> Catalogue::storedProducts() const
{
    auto list = readList ("catalogue.json", "products");
    // The callback's products join a list that was read; they do not stand in for an unreadable
    // file.
    if (list && extra)
        for (auto& product : extra())
            list->push_back (std::move (product));
    return list;
}

std::optional<Json> Catalogue::products (const std::string& lang) const
{
    const auto list = storedProducts();
    if (! list)
        return std::nullopt;

    const auto language = supportedLang (lang);
    Json products = Json::array();
    // Entries that are not objects are left out without failing the request.
    for (const auto& p : *list)
        if (p.is_object())
            products.push_back (localiseFields (p, { "name", "tagline", "description" }, language));

    return Json { { "products", std::move (products) } };
}

std::optional<Json> Catalogue::news (const std::string& lang) const
{
    const auto list = readList ("news.json", "news");
    if (! list)
        return std::nullopt;

    const auto language = supportedLang (lang);
    Json items = Json::array();
    for (const auto& n : *list)
        if (n.is_object())
            items.push_back (localiseFields (n, { "title", "body" }, language));

    // Stable, so items with equal times keep the file's order: times 5, 9, 5 come out as 9, first
    // 5, second 5.
    std::stable_sort (items.begin(), items.end(), [] (const Json& a, const Json& b) {
        return integerOf (member (a, "created_at")) > integerOf (member (b, "created_at"));
    });

    return Json { { "news", std::move (items) } };
}

std::optional<Json> Catalogue::findProduct (const std::string& id) const
{
    const auto list = storedProducts();
    if (! list)
        return std::nullopt;
    // The first match wins, so on a duplicate id the file's entry comes before one from the
    // callback.
    for (const auto& p : *list)
        if (member (p, "id").is_string() && stringOf (member (p, "id")) == id)
            return p;
    return std::nullopt;
}

} // namespace vlm
