/*
 * Sends single HTTP requests to a running service and turns each result into an Answer, next to
 * helpers for archives, checksums, mail lines and files. Every request goes through clientFor,
 * which opens a new client, and convert, which copies the result out, so nothing carries over from
 * one call to the next. A request without an answer is not thrown: it comes back with status 0 and
 * a failure text, so tests check the status first. SIGPIPE is ignored for the whole process before
 * any test runs.
 */
#include "ServiceClient.h"

#include <httplib.h>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vlm::test
{

// Runs the binary through the shell and collects its standard output. Empty means that it could
// not be started, printed nothing or ended with a non-zero status.
std::string helpText()
{
    std::string text;
    if (auto* pipe = ::popen ((LocalServiceProcess::binaryPath() + " --help").c_str(), "r"))
    {
        char buffer[4096];
        // fread may return less than a full buffer and adds no terminator, so exactly the bytes it
        // reports are appended.
        for (size_t got; (got = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            text.append (buffer, got);
        // pclose waits for the program and gives its exit status; output of a failed run is
        // dropped.
        if (::pclose (pipe) != 0)
            return {};
    }
    return text;
}

namespace
{
    // A server that closes early (e.g. on an oversized body) must not kill the test process.
    const bool ignoreSigpipe = [] { std::signal (SIGPIPE, SIG_IGN); return true; }();

    // Copies everything out of the result, so the Answer outlives the client. A body that is not
    // JSON, such as a package, leaves json default-constructed and is still whole in body.
    Answer convert (const httplib::Result& result)
    {
        Answer answer;
        if (! result)
        {
            answer.failure = httplib::to_string (result.error());
            return answer;
        }
        answer.status = result->status;
        answer.body = result->body;
        for (const auto& h : result->headers)
            answer.headers.emplace (h.first, h.second);
        answer.json = parseJson (answer.body).value_or (Json());
        return answer;
    }

    // An empty authorization sends no Authorization header at all, rather than an empty one.
    httplib::Headers headersFor (const std::string& authorization)
    {
        httplib::Headers headers;
        if (! authorization.empty())
            headers.emplace ("Authorization", authorization);
        return headers;
    }

    // The limits, in seconds, turn a service that hangs into an Answer with status 0 instead of a
    // test that never ends.
    httplib::Client clientFor (const std::string& base)
    {
        httplib::Client client (base);
        client.set_connection_timeout (5, 0);
        client.set_read_timeout (10, 0);
        client.set_write_timeout (10, 0);
        return client;
    }
} // namespace

std::string Answer::header (const std::string& name) const
{
    auto found = headers.find (name);
    return found != headers.end() ? found->second : std::string();
}

Answer ServiceClient::get (const std::string& path, const std::string& authorization) const
{
    auto client = clientFor (base);
    return convert (client.Get (path.c_str(), headersFor (authorization)));
}

Answer ServiceClient::getWith (const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers) const
{
    auto client = clientFor (base);
    return convert (client.Get (path.c_str(), httplib::Headers (headers.begin(), headers.end())));
}

Answer ServiceClient::post (const std::string& path, const std::string& body, const std::string& authorization) const
{
    auto client = clientFor (base);
    return convert (client.Post (path.c_str(), headersFor (authorization), body, "application/json"));
}

Answer ServiceClient::getUrl (const std::string& url) const
{
    if (url.compare (0, base.size() + 1, base + "/") != 0)
        throw std::runtime_error ("address outside the service: " + url);
    return get (url.substr (base.size()));
}

ServiceClient::Tokens ServiceClient::login (const std::string& email, const std::string& password) const
{
    const auto answer = post ("/v1/auth/login", Json { { "email", email }, { "password", password } });
    if (answer.status != 200)
        return {};
    return { stringOf (member (answer.json, "access_token")), stringOf (member (answer.json, "refresh_token")) };
}

std::string linkIn (const std::string& mailLine)
{
    const auto at = mailLine.find ("link=");
    if (at == std::string::npos)
        return {};
    const auto end = mailLine.find_first_of (" \t", at);
    return mailLine.substr (at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

std::string sha256Hex (const std::string& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (digest, reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
    // Two digits a byte and the terminator that sodium_bin2hex writes: 65 characters for 32 bytes.
    char hex[sizeof (digest) * 2 + 1];
    sodium_bin2hex (hex, sizeof (hex), digest, sizeof (digest));
    return hex;
}

std::vector<std::string> zipEntries (const std::string& bytes)
{
    std::vector<std::string> names;
    archive* a = archive_read_new();
    archive_read_support_format_zip (a);
    if (archive_read_open_memory (a, bytes.data(), bytes.size()) == ARCHIVE_OK)
    {
        archive_entry* entry = nullptr;
        int rc = ARCHIVE_OK;
        while ((rc = archive_read_next_header (a, &entry)) == ARCHIVE_OK)
        {
            names.emplace_back (archive_entry_pathname (entry));
            archive_read_data_skip (a);
        }
        // Any end other than a clean end of archive drops the names gathered so far, so a damaged
        // archive never looks like a shorter one.
        if (rc != ARCHIVE_EOF)
            names.clear();
    }
    archive_read_free (a);
    return names;
}

std::vector<ZipItem> zipItems (const std::string& bytes)
{
    std::vector<ZipItem> items;
    archive* a = archive_read_new();
    archive_read_support_format_zip (a);
    if (archive_read_open_memory (a, bytes.data(), bytes.size()) == ARCHIVE_OK)
    {
        archive_entry* entry = nullptr;
        int rc = ARCHIVE_OK;
        while ((rc = archive_read_next_header (a, &entry)) == ARCHIVE_OK)
        {
            ZipItem item;
            item.name = archive_entry_pathname (entry);
            item.directory = archive_entry_filetype (entry) == AE_IFDIR;
            item.link = archive_entry_filetype (entry) == AE_IFLNK;
            item.mode = static_cast<int> (archive_entry_perm (entry));
            std::string data;
            std::vector<char> buffer (size_t { 64 } * 1024);
            la_ssize_t got = 0;
            while ((got = archive_read_data (a, buffer.data(), buffer.size())) > 0)
                data.append (buffer.data(), static_cast<size_t> (got));
            // Size and checksum come from the bytes actually unpacked, not from what the entry's
            // header states. An entry without data gets size 0 and the checksum of empty input.
            item.size = data.size();
            item.sha256 = sha256Hex (data);
            items.push_back (std::move (item));
        }
        if (rc != ARCHIVE_EOF)
            items.clear();
    }
    archive_read_free (a);
    return items;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the old content. The stream is closed on return, so a reader started afterwards sees
// the new text; the folder must already exist.
void writeFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace vlm::test
