#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vlm
{

/** JSON of requests, answers and data files. Objects keep the order of their members,
    so answers read like the data files. */
using Json = nlohmann::ordered_json;

/** Parses a whole document. Empty on any syntax error, trailing text, invalid UTF-8, or
    nesting deeper than maxDepth (hostile input stays small in memory). Never throws. */
std::optional<Json> parseJson (const std::string& text, int maxDepth = 64);

/** Compact one-line text, as answers carry it. Never throws: bytes that are not UTF-8
    (which parsed input cannot hold) are replaced. */
std::string dumpJson (const Json& value);

/** The member `key` of an object; a shared null when it has none or is not an object.
    Lets handlers look at untrusted bodies without checking every level first. */
const Json& member (const Json& value, const std::string& key);

/** The elements of an array; an empty array for anything else. */
const Json& elementsOf (const Json& value);

/** A string's text; empty for anything else. */
const std::string& stringOf (const Json& value);

/** An integer's value; 0 for anything else, and for unsigned values beyond int64_t. */
int64_t integerOf (const Json& value);

} // namespace vlm
