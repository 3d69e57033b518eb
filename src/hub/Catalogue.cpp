#include "hub/Catalogue.h"

#include "core/Json.h"
#include "core/SafeFile.h"
#include "core/ThreadPriority.h"
#include "core/Translations.h"
#include "hub/ServiceMessages.h"

namespace
{
/** Files of ours past these sizes are damaged, never read into memory. */
constexpr juce::int64 maxCacheBytes = 16 << 20;
constexpr juce::int64 maxNewsSeenBytes = 1024;

/** A large cache's products adopted before the rest is parsed: more than the grid's first
    screen holds, whichever the section. */
constexpr int firstScreenProducts = 64;

/** Where those products are looked for: the start of the file, enough for them at a few
    kilobytes each. A file whose first products are longer is read whole before anything shows. */
constexpr int firstScreenBytes = 256 << 10;

/** How long products() waits for that first look: well beyond the read and parse of the
    largest cache allowed, so only a stuck read is given up on. */
constexpr int firstLookWaitMs = 2000;

// The field names, pooled once: with thousands of products, pooling a name per lookup costs
// more than the lookups.
struct Fields
{
    const juce::Identifier id { "id" }, name { "name" }, tagline { "tagline" }, description { "description" }, version { "version" },
        image { "image" }, price { "price" }, currency { "currency" }, cents { "cents" }, category { "category" }, forSale { "for_sale" },
        platforms { "platforms" }, install { "install" }, platform { "platform" }, path { "path" }, to { "to" },
        package { "package" }, size { "size" }, installedSize { "installed_size" };
};

/** A byte count from an outside answer, or 0 when it is none (missing, not a number, below
    one byte or beyond any disk). */
juce::int64 byteCountOf (const juce::var& value)
{
    if (! value.isInt() && ! value.isInt64() && ! value.isDouble())
        return 0;

    const auto count = static_cast<double> (value);
    return count >= 1.0 && count < 9.0e15 ? static_cast<juce::int64> (count) : juce::int64 (0);
}

Product productFrom (const juce::var& element, const juce::String& platform)
{
    static const Fields f;

    Product p;
    p.id = element[f.id].toString();
    p.name = element[f.name].toString();
    p.tagline = element[f.tagline].toString();
    p.description = element[f.description].toString();
    p.version = element[f.version].toString();
    p.image = element[f.image].toString();
    p.currency = element[f.price][f.currency].toString();

    if (const auto category = element[f.category].toString(); category.isNotEmpty())
        p.category = category;

    p.priceCents = static_cast<int> (element[f.price][f.cents]);
    p.forSale = element.hasProperty (f.forSale) ? static_cast<bool> (element[f.forSale]) : true;

    p.downloadSize = byteCountOf (element[f.package][f.size]);
    p.installedSize = byteCountOf (element[f.package][f.installedSize]);

    if (auto* platforms = element[f.platforms].getArray())
        for (const auto& name : *platforms)
            if (name.toString() == platform)
                p.onMac = true;

    if (auto* entries = element[f.install].getArray())
    {
        for (const auto& entry : *entries)
        {
            const auto entryPlatform = entry[f.platform].toString();
            if (entryPlatform.isNotEmpty() && entryPlatform != platform)
                continue;

            p.items.add ({ entry[f.path].toString(), entry[f.to].toString() });
        }
    }

    return p;
}
} // namespace

Catalogue::Catalogue (Api& apiToUse, WorkLane& laneToUse, HubReport& reportTo, juce::File cacheFileToUse, juce::File newsSeenFileToUse)
    : api (apiToUse),
      lane (laneToUse),
      report (reportTo),
      cacheFile (std::move (cacheFileToUse)),
      newsSeenFile (std::move (newsSeenFileToUse))
{
}

Catalogue::~Catalogue()
{
    if (cacheReader.joinable())
        cacheReader.join();
}

juce::var Catalogue::parseProducts (const juce::var& reply)
{
    return reply["products"];
}

void Catalogue::adopt (const juce::var& productArray)
{
    adoptProducts (productArray, false);
}

void Catalogue::adoptProducts (const juce::var& productArray, bool fromCache)
{
    juce::Array<Product> adopted;
    const auto platform = vlm::platformKey();

    if (auto* elements = productArray.getArray())
        for (const auto& element : *elements)
            if (auto p = productFrom (element, platform); p.id.isNotEmpty())
                adopted.add (std::move (p));

    {
        const juce::ScopedLock sl (lock);
        if (fromCache && fetchedAdopted)
            return;

        fetchedAdopted = fetchedAdopted || ! fromCache;
        productList = std::move (adopted);
        ++changes;
    }

    report.markChanged();
}

void Catalogue::loadCache()
{
    if (cacheReader.joinable())
        cacheReader.join();

    cacheFirstLook.reset();
    cacheSettled.reset();
    firstLookGivenUp = false;
    cacheReader = std::thread ([this] {
        // The first screen first, from the file's start alone: its products show while the
        // rest is read and parsed. Whoever waits for a first look sees a catalogue adopted,
        // never the empty one before.
        const auto start = vlm::readTextFileStart (cacheFile, maxCacheBytes, firstScreenBytes);
        if (const auto leading = vlm::leadingArrayElements (start, "products", firstScreenProducts); leading.isNotEmpty())
        {
            if (const auto first = vlm::parseJson (leading); first.isArray())
            {
                adoptProducts (first, true);
                cacheFirstLook.signal();

                // Nobody waits for the rest yet: it must not slow the window's first frames.
                vlm::lowerCurrentThreadPriority();
            }
        }

        adoptProducts (parseProducts (vlm::parseJson (vlm::readSmallTextFile (cacheFile, maxCacheBytes))), true);
        cacheFirstLook.signal();
        cacheSettled.signal();
    });
}

void Catalogue::reload()
{
    queueFetch (true);
}

void Catalogue::queueFetch (bool whole)
{
    // A queued probe becomes a whole fetch when someone asks for one meanwhile.
    if (whole)
        wholeFetchWanted = true;

    if (fetchQueued.exchange (true))
        return;

    lane.run ([this] {
        fetch (wholeFetchWanted.exchange (false));
        fetchQueued = false;
    });
}

void Catalogue::reloadIfOlderThan (juce::int64 ageMs)
{
    const auto started = lastFetchStartedMs.load();
    if (started > 0 && report.now() - started >= ageMs)
        reload();
}

void Catalogue::sessionBegan()
{
    {
        const std::lock_guard<std::mutex> held (planLock);
        plan.restart();
    }
    reload();
}

void Catalogue::reloadWhenDue()
{
    const auto due = nextDueMs.load();
    if (due > 0 && report.now() >= due)
    {
        nextDueMs = 0; // asked once; the outcome plans the next
        queueFetch (false);
    }
}

void Catalogue::markUnreachable (juce::int64 askedMs)
{
    offline = true;
    planFailed (askedMs);
}

void Catalogue::setRefreshRules (RefreshPlan::Rules rules)
{
    const std::lock_guard<std::mutex> held (planLock);
    plan = RefreshPlan (rules);
}

void Catalogue::planAnswered()
{
    const std::lock_guard<std::mutex> held (planLock);
    plan.answered (report.now(), Jitter::process());
    nextDueMs = plan.nextDue();
}

void Catalogue::planFailed (juce::int64 askedMs)
{
    const std::lock_guard<std::mutex> held (planLock);
    plan.failed (report.now(), Jitter::process(), askedMs);
    nextDueMs = plan.nextDue();
}

void Catalogue::fetch (bool whole)
{
    // The renewal alone tells an offline hub whether the service is back, where a catalogue
    // request would first be refused for its expired token. The catalogue then follows at a
    // new phase of the period, unless someone waits for it now.
    if (! whole && offline && api.renewalDue())
    {
        if (! api.refresh())
        {
            planFailed (api.renewalWaitAskedMs());
            return;
        }

        offline = false;
        report.markChanged();
        {
            const std::lock_guard<std::mutex> held (planLock);
            plan.restart();
        }
        planAnswered();
        return;
    }

    lastFetchStartedMs = report.now();
    if (! fetchProducts())
        return;

    fetchNews();
    planAnswered();
}

bool Catalogue::fetchProducts()
{
    juce::String knownTag;
    {
        const juce::ScopedLock sl (lock);
        knownTag = productsTag;
    }

    const auto reply = api.get ("/v1/products?lang=" + vlm::languageCode(), knownTag);

    // Unchanged since the last answer: what is shown is current, and the service is reachable.
    if (reply.unchanged() && knownTag.isNotEmpty())
    {
        if (offline.exchange (false))
            report.markChanged();
        return true;
    }

    offline = ! reply.ok();
    report.markChanged();

    if (! reply.ok())
    {
        planFailed (reply.retryAfterMs);
        return false;
    }

    // A cache that cannot be written only costs the next offline start its products.
    vlm::writeFileAtomically (cacheFile, Api::toJsonLine (reply.json));
    adopt (parseProducts (reply.json));

    const juce::ScopedLock sl (lock);
    productsTag = reply.etag;
    return true;
}

void Catalogue::fetchNews()
{
    juce::String knownTag;
    {
        const juce::ScopedLock sl (lock);
        knownTag = newsTag;
    }

    // The service answers in its own default language unless asked, as for the catalogue.
    const auto newsReply = api.get ("/v1/news?lang=" + vlm::languageCode(), knownTag);
    if (! newsReply.ok())
        return;

    juce::Array<NewsItem> fetched;
    if (auto* items = newsReply.json["news"].getArray())
        for (const auto& item : *items)
            fetched.add ({ item["id"].toString(), item["title"].toString(), item["body"].toString(), item["url"].toString(), static_cast<juce::int64> (item["created_at"]) });

    const juce::ScopedLock sl (lock);
    newsList = std::move (fetched);
    newsTag = newsReply.etag;
    ++changes;
    report.markChanged();
}

juce::Array<Product> Catalogue::products() const
{
    // The interface asks from the message thread: a reader slow to take its first look (a
    // slow disk) holds it up once, for a while at most; then the catalogue shows as far as
    // it has come, and the reader's adoption marks the change that fills it in.
    if (! firstLookGivenUp && ! cacheFirstLook.wait (firstLookWaitMs))
        firstLookGivenUp = true;

    const juce::ScopedLock sl (lock);
    return productList;
}

juce::Array<Product> Catalogue::productsOnceCacheRead() const
{
    cacheSettled.wait();
    return products();
}

juce::Array<NewsItem> Catalogue::news() const
{
    const juce::ScopedLock sl (lock);
    return newsList;
}

bool Catalogue::hasUnseenNews() const
{
    const juce::ScopedLock sl (lock);
    return newsSeenKnown && ! newsList.isEmpty() && newsSeenAt < newsList.getReference (0).createdAt;
}

void Catalogue::markNewsSeen()
{
    {
        const juce::ScopedLock sl (lock);
        if (newsList.isEmpty())
            return;

        newsSeenAt = newsList.getReference (0).createdAt;
        newsSeenKnown = true;
        pendingNewsSeen = newsSeenAt;
    }

    lane.runQuietly ([this] { syncNewsSeen(); });
}

void Catalogue::syncNewsSeen()
{
    const juce::ScopedLock syncing (diskLock);

    juce::int64 pending = -1;
    {
        const juce::ScopedLock sl (lock);
        pending = pendingNewsSeen;
    }

    if (pending >= 0)
    {
        // A mark that could not be written stays pending and is tried again at the next check.
        if (! vlm::writeFileAtomically (newsSeenFile, juce::String (pending)))
            return;

        // Removed again before its stamp was taken (by another window, say): nothing here
        // stands for the mark, so the next check reads what the disk holds.
        newsSeenStamp = vlm::stampOf (newsSeenFile);
        newsSeenRead = newsSeenStamp.exists;

        const juce::ScopedLock sl (lock);
        if (pendingNewsSeen == pending)
            pendingNewsSeen = -1;
        return;
    }

    const auto stamp = vlm::stampOf (newsSeenFile);
    if (newsSeenRead && stamp == newsSeenStamp)
        return;

    const auto stored = vlm::readSmallTextFile (newsSeenFile, maxNewsSeenBytes).getLargeIntValue();
    newsSeenStamp = stamp;
    newsSeenRead = true;

    const juce::ScopedLock sl (lock);

    // A mark made meanwhile in this window is newer than what the file held.
    if (pendingNewsSeen < 0)
    {
        if (! newsSeenKnown || newsSeenAt != stored)
            report.markChanged();
        newsSeenAt = stored;
        newsSeenKnown = true;
    }
}
