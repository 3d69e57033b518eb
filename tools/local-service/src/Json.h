#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vlm
{

/** A small JSON value: enough for request bodies, the catalogue and the news.
    Objects keep the order of their members so that answers read like the data files. */
class Json
{
public:
    enum class Type
    {
        null,
        boolean,
        integer,
        number,
        string,
        array,
        object
    };

    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;

    Json() = default;
    Json (std::nullptr_t) {}
    Json (bool b) : type (Type::boolean), boolValue (b) {}
    Json (int v) : type (Type::integer), intValue (v) {}
    Json (int64_t v) : type (Type::integer), intValue (v) {}
    Json (double v) : type (Type::number), numberValue (v) {}
    Json (const char* s) : type (Type::string), stringValue (s) {}
    Json (std::string s) : type (Type::string), stringValue (std::move (s)) {}
    Json (Array a) : type (Type::array), arrayValue (std::make_shared<Array> (std::move (a))) {}
    Json (Object o) : type (Type::object), objectValue (std::make_shared<Object> (std::move (o))) {}

    static Json array() { return Json (Array {}); }
    static Json object() { return Json (Object {}); }

    Type getType() const noexcept { return type; }
    bool isNull() const noexcept { return type == Type::null; }
    bool isBool() const noexcept { return type == Type::boolean; }
    bool isInteger() const noexcept { return type == Type::integer; }
    bool isNumber() const noexcept { return type == Type::integer || type == Type::number; }
    bool isString() const noexcept { return type == Type::string; }
    bool isArray() const noexcept { return type == Type::array; }
    bool isObject() const noexcept { return type == Type::object; }

    bool asBool() const noexcept { return type == Type::boolean && boolValue; }
    int64_t asInt() const noexcept;
    double asDouble() const noexcept;
    const std::string& asString() const noexcept;

    /** Elements of an array (empty for anything else). */
    const Array& items() const noexcept;
    /** Members of an object (empty for anything else). */
    const Object& members() const noexcept;

    /** The member with this key, or a shared null value when there is none. */
    const Json& operator[] (const std::string& key) const noexcept;
    bool has (const std::string& key) const noexcept;

    /** Sets a member (replacing one of the same key) or appends to an array. */
    Json& set (const std::string& key, Json value);
    Json& push (Json value);

    /** Compact one-line text. */
    std::string dump() const;

    /** Parses a whole document. Returns false (and leaves `out` null) on any syntax error,
        trailing garbage, or nesting deeper than maxDepth, which keeps recursion bounded. */
    static bool parse (const std::string& text, Json& out, int maxDepth = 64);

private:
    void write (std::string& out) const;

    Type type = Type::null;
    bool boolValue = false;
    int64_t intValue = 0;
    double numberValue = 0.0;
    std::string stringValue;
    std::shared_ptr<Array> arrayValue;
    std::shared_ptr<Object> objectValue;
};

} // namespace vlm
