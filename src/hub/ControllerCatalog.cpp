/*
 * Fetches products and news from the service, keeps the last product reply on disk, and decides
 * which of two version strings is newer. The cached reply and a fresh one go through the same
 * parsing. Each list is built before the lock is taken, then replaced whole, and readers get
 * copies, so they see the old list or the new one, never a mix.
 */
#include "hub/Controller.h"

#include "core/Json.h"
#include "core/SafeFile.h"
#include "core/SupportFolder.h"
#include "core/Translations.h"

namespace
{
juce::String uiLang() { return vlm::languageCode(); }

/** Files of ours past these sizes are damaged, never read into memory. */
constexpr juce::int64 maxCacheBytes = 16 << 20;

/** Leading white space, an optional minus sign, then the leading digits; 0 when there are none. */
juce::int64 leadingInteger (const juce::String& text)
{
    auto t = text.trimStart();
    const bool negative = t.startsWithChar ('-');
    if (negative)
        t = t.substring (1);

    juce::int64 value = 0;
    for (auto p = t.getCharPointer(); juce::CharacterFunctions::isDigit (*p); ++p)
        value = value * 10 + (*p - '0');

    return negative ? -value : value;
}

juce::StringArray versionParts (const juce::String& version)
{
    juce::StringArray parts;
    if (version.isNotEmpty())
        parts.addTokens (version, ".", {});
    return parts;
}

// A missing field reads as an empty string or zero rather than failing, so a malformed element
// comes back with an empty id, which adopt drops.
Product productFrom (const juce::var& element, const juce::String& platform)
{
    Product p;
    p.id = element["id"].toString();
    p.name = element["name"].toString();
    p.tagline = element["tagline"].toString();
    p.description = element["description"].toString();
    p.version = element["version"].toString();
    p.image = element["image"].toString();
    p.currency = element["price"]["currency"].toString();

    // Without a category in the reply, the default set by Product stays.
    if (const auto category = element["category"].toString(); category.isNotEmpty())
        p.category = category;

    p.priceCents = static_cast<int> (element["price"]["cents"]);
    // The property is tested first because a missing one would convert to false and take the
    // product off sale.
    p.forSale = element.hasProperty ("for_sale") ? static_cast<bool> (element["for_sale"]) : true;

    // onMac is set for whichever platform was passed in; installState relies on it to tell
    // notInstalled from unavailable.
    if (auto* platforms = element["platforms"].getArray())
        for (const auto& name : *platforms)
            if (name.toString() == platform)
                p.onMac = true;

    if (auto* entries = element["install"].getArray())
    {
        for (const auto& entry : *entries)
        {
            const auto entryPlatform = entry["platform"].toString();
            // An entry that names no platform applies to every platform.
            if (entryPlatform.isNotEmpty() && entryPlatform != platform)
                continue;

            p.items.add ({ entry["path"].toString(), entry["to"].toString() });
        }
    }

    return p;
}
} // namespace

juce::var Controller::parseProducts (const juce::var& reply)
{
    return reply["products"];
}

void Controller::adopt (const juce::var& productArray)
{
    juce::Array<Product> adopted;

    // Anything but an array leaves the new list empty, and it still replaces the previous one.
    if (auto* elements = productArray.getArray())
        for (const auto& element : *elements)
            if (auto p = productFrom (element, platform()); p.id.isNotEmpty())
                adopted.add (std::move (p));

    const juce::ScopedLock sl (lock);
    products = std::move (adopted);
    ++catalogueChanges;
    markChanged();
}

void Controller::loadCache()
{
    adopt (parseProducts (vlm::parseJson (vlm::readSmallTextFile (cacheFile, maxCacheBytes))));
}

void Controller::reloadCatalog()
{
    run ([this] { catalogTask(); });
}

void Controller::catalogTask()
{
    const auto reply = api.get ("/v1/products?lang=" + uiLang());
    offline = ! reply.ok();

    // A failed request leaves the products already in memory and the cache file as they were.
    if (! reply.ok())
        return;

    // A cache that cannot be written only costs the next offline start its products.
    vlm::writeFileAtomically (cacheFile, Api::toJsonLine (reply.json));
    adopt (parseProducts (reply.json));

    // The service answers in its own default language unless asked, as for the catalogue.
    const auto newsReply = api.get ("/v1/news?lang=" + uiLang());
    // Products are already adopted here, so a news failure keeps the earlier news and does not set
    // offline.
    if (! newsReply.ok())
        return;

    juce::Array<NewsItem> fetched;
    // The service's order is kept: hasUnseenNews and markNewsSeen take the first item's date as
    // the mark.
    if (auto* items = newsReply.json["news"].getArray())
        for (const auto& item : *items)
            fetched.add ({ item["id"].toString(), item["title"].toString(), item["body"].toString(), item["url"].toString(), static_cast<juce::int64> (item["created_at"]) });

    const juce::ScopedLock sl (lock);
    news = std::move (fetched);
    ++catalogueChanges;
    markChanged();
}

juce::Array<Product> Controller::getProducts() const
{
    const juce::ScopedLock sl (lock);
    return products;
}

juce::Array<NewsItem> Controller::getNews() const
{
    const juce::ScopedLock sl (lock);
    return news;
}

// Compares part by part as numbers, not text: "1.10" is newer than "1.9" because 10 > 9.
bool Controller::isNewer (const juce::String& a, const juce::String& b)
{
    const auto partsA = versionParts (a);
    const auto partsB = versionParts (b);

    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        // An index past the end gives an empty string, read as 0, so "1.2" and "1.2.0" are equal.
        const auto x = static_cast<int> (leadingInteger (partsA[i]));
        const auto y = static_cast<int> (leadingInteger (partsB[i]));

        if (x != y)
            return x > y;
    }

    return false;
}
