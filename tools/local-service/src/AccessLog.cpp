#include "AccessLog.h"

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace vlm
{

namespace
{
    // Streamed bodies are written by the same worker that then records the answer, so the
    // count of the answer in progress lives with that thread. Empty: the body was not streamed.
    thread_local std::optional<uint64_t> streamedBytes;

    std::string orDash (const std::string& text)
    {
        return text.empty() ? "-" : text;
    }

    /** Confirmation and reset links carry their secret in "token": it is not written. */
    std::string withoutSecrets (const std::string& target)
    {
        const auto query = target.find ('?');
        if (query == std::string::npos)
            return target;

        std::string out = target.substr (0, query + 1);
        size_t start = query + 1;
        while (start <= target.size())
        {
            auto end = target.find ('&', start);
            if (end == std::string::npos)
                end = target.size();
            const auto parameter = target.substr (start, end - start);
            const auto equals = parameter.find ('=');
            const auto name = parameter.substr (0, equals);
            out += (equals != std::string::npos && name == "token") ? name + "=[hidden]" : parameter;
            if (end < target.size())
                out += '&';
            start = end + 1;
        }
        return out;
    }

    std::string withoutSpaces (const std::string& text)
    {
        std::string out;
        for (const char c : text)
            if (c != ' ' && c != '\t')
                out += c;
        return out;
    }

    /** The text between double quotes: quotes and backslashes escaped, control bytes as \xNN. */
    std::string quoted (const std::string& text)
    {
        std::string out = "\"";
        for (const char c : text)
        {
            const auto byte = static_cast<unsigned char> (c);
            if (c == '"' || c == '\\')
            {
                out += '\\';
                out += c;
            }
            else if (byte < 0x20 || byte == 0x7f)
            {
                char escaped[5];
                std::snprintf (escaped, sizeof (escaped), "\\x%02x", byte);
                out += escaped;
            }
            else
            {
                out += c;
            }
        }
        return out + "\"";
    }
} // namespace

AccessLog::AccessLog (const std::string& path)
    : fd (::open (path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
{
}

AccessLog::~AccessLog()
{
    if (fd >= 0)
        ::close (fd);
}

void AccessLog::startStreamedBody()
{
    streamedBytes = 0;
}

void AccessLog::countStreamed (uint64_t bytes)
{
    if (streamedBytes)
        *streamedBytes += bytes;
}

std::string AccessLog::lineFor (const httplib::Request& req, const httplib::Response& res, uint64_t bodyBytes)
{
    return orDash (req.method) + " " + orDash (withoutSpaces (withoutSecrets (req.target))) + " " + std::to_string (res.status) + " "
           + orDash (withoutSpaces (req.get_header_value ("Range"))) + " " + std::to_string (bodyBytes) + " "
           + quoted (req.get_header_value ("User-Agent"));
}

void AccessLog::record (const httplib::Request& req, const httplib::Response& res)
{
    const bool bodyless = req.method == "HEAD";
    const uint64_t bytes = streamedBytes ? *streamedBytes : (bodyless ? 0 : res.body.size());
    streamedBytes.reset();

    const auto line = lineFor (req, res, bytes) + "\n";
    std::lock_guard<std::mutex> guard (lock);
    // One write per line on a file opened for appending: lines never interleave.
    size_t written = 0;
    while (written < line.size())
    {
        const auto n = ::write (fd, line.data() + written, line.size() - written);
        if (n <= 0)
            return;
        written += static_cast<size_t> (n);
    }
}

} // namespace vlm
