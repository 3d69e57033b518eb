#pragma once

#include "Json.h"

#include <functional>
#include <optional>
#include <string>

namespace vlm
{

/** Reads catalogue.json and news.json from the data folder on every call, so edits made
    while the service runs are visible at once. Texts may be plain strings or objects keyed
    by language code; answers carry the requested language, else English. */
class Catalogue
{
public:
    explicit Catalogue (std::string dataDir);

    /** Products that are not in catalogue.json, asked for at every request and listed after
        the file's own (stored entries, as the file holds them). */
    void addProducts (std::function<Json()> extraProducts);

    /** {"products":[...]} with texts in `lang`; empty when the file is missing or malformed. */
    std::optional<Json> products (const std::string& lang) const;

    /** {"news":[...]} newest first, with texts in `lang`. */
    std::optional<Json> news (const std::string& lang) const;

    /** The stored entry of one product, texts untouched; empty when there is none. */
    std::optional<Json> findProduct (const std::string& id) const;

    /** False when catalogue.json is missing or malformed. */
    bool readable() const { return storedProducts().has_value(); }

    static std::string supportedLang (const std::string& lang);

private:
    std::optional<Json> readList (const std::string& file, const std::string& key) const;
    std::optional<Json> storedProducts() const;

    const std::string dataDir;
    std::function<Json()> extra; // set before the server starts, read-only afterwards
};

} // namespace vlm
