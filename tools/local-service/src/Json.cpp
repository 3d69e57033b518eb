#include "Json.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vlm
{

namespace
{
    const Json nullJson;
    const std::string emptyString;
    const Json::Array emptyArray;
    const Json::Object emptyObject;

    void appendUtf8 (std::string& out, uint32_t cp)
    {
        if (cp < 0x80)
        {
            out += static_cast<char> (cp);
        }
        else if (cp < 0x800)
        {
            out += static_cast<char> (0xC0 | (cp >> 6));
            out += static_cast<char> (0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char> (0xE0 | (cp >> 12));
            out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char> (0xF0 | (cp >> 18));
            out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (cp & 0x3F));
        }
    }

    /** Recursive-descent reader; depth is counted so hostile nesting ends in an error, not a crash. */
    class Reader
    {
    public:
        Reader (const std::string& t, int depth) : text (t), maxDepth (depth) {}

        bool document (Json& out)
        {
            skipSpace();
            if (! value (out, 0))
                return false;
            skipSpace();
            return pos == text.size();
        }

    private:
        const std::string& text;
        size_t pos = 0;
        int maxDepth;

        bool atEnd() const { return pos >= text.size(); }
        char peek() const { return atEnd() ? '\0' : text[pos]; }

        void skipSpace()
        {
            while (! atEnd() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
                ++pos;
        }

        bool literal (const char* word)
        {
            for (size_t i = 0; word[i] != '\0'; ++i, ++pos)
                if (atEnd() || text[pos] != word[i])
                    return false;
            return true;
        }

        bool value (Json& out, int depth)
        {
            switch (peek())
            {
                case '{':
                    return object (out, depth + 1);
                case '[':
                    return array (out, depth + 1);
                case '"':
                {
                    std::string s;
                    if (! string (s))
                        return false;
                    out = Json (std::move (s));
                    return true;
                }
                case 't':
                    out = Json (true);
                    return literal ("true");
                case 'f':
                    out = Json (false);
                    return literal ("false");
                case 'n':
                    out = Json();
                    return literal ("null");
                default:
                    return number (out);
            }
        }

        bool object (Json& out, int depth)
        {
            if (depth > maxDepth)
                return false;
            ++pos;
            Json::Object members;
            skipSpace();
            if (peek() == '}')
            {
                ++pos;
                out = Json (std::move (members));
                return true;
            }

            for (;;)
            {
                skipSpace();
                std::string key;
                if (peek() != '"' || ! string (key))
                    return false;
                skipSpace();
                if (peek() != ':')
                    return false;
                ++pos;
                skipSpace();
                Json v;
                if (! value (v, depth))
                    return false;
                members.emplace_back (std::move (key), std::move (v));
                skipSpace();
                if (peek() == ',')
                {
                    ++pos;
                    continue;
                }
                if (peek() == '}')
                {
                    ++pos;
                    break;
                }
                return false;
            }

            // Later duplicates win, as most readers do; the index keeps this linear.
            Json::Object unique;
            std::map<std::string, size_t> index;
            for (auto& m : members)
            {
                auto found = index.find (m.first);
                if (found != index.end())
                {
                    unique[found->second].second = std::move (m.second);
                }
                else
                {
                    index.emplace (m.first, unique.size());
                    unique.push_back (std::move (m));
                }
            }
            out = Json (std::move (unique));
            return true;
        }

        bool array (Json& out, int depth)
        {
            if (depth > maxDepth)
                return false;
            ++pos;
            Json::Array elements;
            skipSpace();
            if (peek() == ']')
            {
                ++pos;
                out = Json (std::move (elements));
                return true;
            }

            for (;;)
            {
                skipSpace();
                Json v;
                if (! value (v, depth))
                    return false;
                elements.push_back (std::move (v));
                skipSpace();
                if (peek() == ',')
                {
                    ++pos;
                    continue;
                }
                if (peek() == ']')
                {
                    ++pos;
                    break;
                }
                return false;
            }

            out = Json (std::move (elements));
            return true;
        }

        bool hex4 (uint32_t& cp)
        {
            if (pos + 4 > text.size())
                return false;
            cp = 0;
            for (int i = 0; i < 4; ++i)
            {
                const char c = text[pos++];
                cp <<= 4;
                if (c >= '0' && c <= '9')
                    cp |= static_cast<uint32_t> (c - '0');
                else if (c >= 'a' && c <= 'f')
                    cp |= static_cast<uint32_t> (c - 'a' + 10);
                else if (c >= 'A' && c <= 'F')
                    cp |= static_cast<uint32_t> (c - 'A' + 10);
                else
                    return false;
            }
            return true;
        }

        bool string (std::string& out)
        {
            ++pos;
            while (! atEnd())
            {
                const char c = text[pos++];
                if (c == '"')
                    return true;
                if (static_cast<unsigned char> (c) < 0x20)
                    return false;
                if (c != '\\')
                {
                    out += c;
                    continue;
                }
                if (atEnd())
                    return false;
                const char e = text[pos++];
                switch (e)
                {
                    case '"':
                        out += '"';
                        break;
                    case '\\':
                        out += '\\';
                        break;
                    case '/':
                        out += '/';
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'u':
                    {
                        uint32_t cp = 0;
                        if (! hex4 (cp))
                            return false;
                        if (cp >= 0xD800 && cp <= 0xDBFF)
                        {
                            uint32_t low = 0;
                            if (! literal ("\\u") || ! hex4 (low) || low < 0xDC00 || low > 0xDFFF)
                                return false;
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        }
                        else if (cp >= 0xDC00 && cp <= 0xDFFF)
                        {
                            return false;
                        }
                        appendUtf8 (out, cp);
                        break;
                    }
                    default:
                        return false;
                }
            }
            return false;
        }

        bool number (Json& out)
        {
            const size_t start = pos;
            bool integral = true;
            if (peek() == '-')
                ++pos;
            if (peek() == '0')
                ++pos;
            else if (peek() >= '1' && peek() <= '9')
                while (peek() >= '0' && peek() <= '9')
                    ++pos;
            else
                return false;

            if (peek() == '.')
            {
                integral = false;
                ++pos;
                if (! (peek() >= '0' && peek() <= '9'))
                    return false;
                while (peek() >= '0' && peek() <= '9')
                    ++pos;
            }
            if (peek() == 'e' || peek() == 'E')
            {
                integral = false;
                ++pos;
                if (peek() == '+' || peek() == '-')
                    ++pos;
                if (! (peek() >= '0' && peek() <= '9'))
                    return false;
                while (peek() >= '0' && peek() <= '9')
                    ++pos;
            }

            const std::string token = text.substr (start, pos - start);
            if (integral)
            {
                errno = 0;
                char* end = nullptr;
                const long long v = std::strtoll (token.c_str(), &end, 10);
                if (errno == 0)
                {
                    out = Json (static_cast<int64_t> (v));
                    return true;
                }
            }
            const double d = std::strtod (token.c_str(), nullptr);
            if (! std::isfinite (d))
                return false;
            out = Json (d);
            return true;
        }
    };
} // namespace

int64_t Json::asInt() const noexcept
{
    if (type == Type::integer)
        return intValue;
    if (type == Type::number && std::isfinite (numberValue)
        && numberValue > static_cast<double> (std::numeric_limits<int64_t>::min())
        && numberValue < static_cast<double> (std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t> (numberValue);
    return 0;
}

double Json::asDouble() const noexcept
{
    if (type == Type::integer)
        return static_cast<double> (intValue);
    if (type == Type::number)
        return numberValue;
    return 0.0;
}

const std::string& Json::asString() const noexcept
{
    return type == Type::string ? stringValue : emptyString;
}

const Json::Array& Json::items() const noexcept
{
    return type == Type::array ? *arrayValue : emptyArray;
}

const Json::Object& Json::members() const noexcept
{
    return type == Type::object ? *objectValue : emptyObject;
}

const Json& Json::operator[] (const std::string& key) const noexcept
{
    for (auto& m : members())
        if (m.first == key)
            return m.second;
    return nullJson;
}

bool Json::has (const std::string& key) const noexcept
{
    for (auto& m : members())
        if (m.first == key)
            return true;
    return false;
}

Json& Json::set (const std::string& key, Json value)
{
    if (type != Type::object)
        *this = object();
    else if (objectValue.use_count() > 1)
        objectValue = std::make_shared<Object> (*objectValue); // copies share storage until written

    for (auto& m : *objectValue)
    {
        if (m.first == key)
        {
            m.second = std::move (value);
            return *this;
        }
    }
    objectValue->emplace_back (key, std::move (value));
    return *this;
}

Json& Json::push (Json value)
{
    if (type != Type::array)
        *this = array();
    else if (arrayValue.use_count() > 1)
        arrayValue = std::make_shared<Array> (*arrayValue);

    arrayValue->push_back (std::move (value));
    return *this;
}

static void writeString (std::string& out, const std::string& s)
{
    out += '"';
    for (const char c : s)
    {
        switch (c)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char> (c) < 0x20)
                {
                    char buf[8];
                    std::snprintf (buf, sizeof (buf), "\\u%04x", static_cast<unsigned> (c));
                    out += buf;
                }
                else
                {
                    out += c;
                }
        }
    }
    out += '"';
}

void Json::write (std::string& out) const
{
    switch (type)
    {
        case Type::null:
            out += "null";
            break;
        case Type::boolean:
            out += boolValue ? "true" : "false";
            break;
        case Type::integer:
            out += std::to_string (intValue);
            break;
        case Type::number:
        {
            char buf[32];
            std::snprintf (buf, sizeof (buf), "%.15g", numberValue);
            out += buf;
            break;
        }
        case Type::string:
            writeString (out, stringValue);
            break;
        case Type::array:
        {
            out += '[';
            bool first = true;
            for (auto& e : *arrayValue)
            {
                if (! first)
                    out += ',';
                first = false;
                e.write (out);
            }
            out += ']';
            break;
        }
        case Type::object:
        {
            out += '{';
            bool first = true;
            for (auto& m : *objectValue)
            {
                if (! first)
                    out += ',';
                first = false;
                writeString (out, m.first);
                out += ':';
                m.second.write (out);
            }
            out += '}';
            break;
        }
    }
}

std::string Json::dump() const
{
    std::string out;
    write (out);
    return out;
}

bool Json::parse (const std::string& text, Json& out, int maxDepth)
{
    Json result;
    Reader reader (text, maxDepth);
    if (! reader.document (result))
    {
        out = Json();
        return false;
    }
    out = std::move (result);
    return true;
}

} // namespace vlm
