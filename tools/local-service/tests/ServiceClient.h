#pragma once

#include "Json.h"
#include "LocalServiceProcess.h"

#include <map>
#include <string>
#include <vector>

namespace vlm::test
{

/** What the service prints for --help. */
std::string helpText();

/** One HTTP answer as the tests look at it. status is 0 when no answer came back. */
struct Answer
{
    int status = 0;
    std::string failure; // why no answer came back, when status is 0
    std::string body;
    Json json;
    std::multimap<std::string, std::string> headers;

    /** "error"."code" of the body, empty when there is none. */
    std::string errorCode() const { return stringOf (member (member (json, "error"), "code")); }
    std::string header (const std::string& name) const;
};

/** Plain HTTP over loopback to a running service (no retries, no token handling). */
class ServiceClient
{
public:
    explicit ServiceClient (const LocalServiceProcess& service) : base (service.baseUrl()) {}

    Answer get (const std::string& path, const std::string& authorization = {}) const;
    Answer getWith (const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers) const;
    Answer post (const std::string& path, const std::string& body, const std::string& authorization = {}) const;
    Answer post (const std::string& path, const char* body) const { return post (path, std::string (body)); }
    Answer post (const std::string& path, const Json& body) const { return post (path, body.dump()); }

    /** GET on an absolute address that must lie below the service's base address. */
    Answer getUrl (const std::string& url) const;

    struct Tokens
    {
        std::string access, refresh;
    };

    /** Logs in; the tokens are empty when the login failed. */
    Tokens login (const std::string& email, const std::string& password) const;

    static std::string bearer (const std::string& token) { return "Bearer " + token; }

private:
    std::string base;
};

/** The link in a development mail line ("... link=URL"), empty when there is none. */
std::string linkIn (const std::string& mailLine);

/** Lower-case hex SHA-256 of some bytes. */
std::string sha256Hex (const std::string& bytes);

/** Entry names of a ZIP archive in archive order; empty when the bytes are not a readable ZIP. */
std::vector<std::string> zipEntries (const std::string& bytes);

/** One entry of a ZIP archive, with its data's size and checksum. */
struct ZipItem
{
    std::string name;
    bool directory = false;
    bool link = false;
    int mode = 0; // permission bits
    uint64_t size = 0; // uncompressed
    std::string sha256; // of the data, lower-case hex
};

/** The entries of a ZIP archive in archive order; empty when the bytes are not a readable ZIP. */
std::vector<ZipItem> zipItems (const std::string& bytes);

/** Reads and writes whole files (to edit the data folder of a running service). */
std::string readFile (const std::string& path);
void writeFile (const std::string& path, const std::string& text);

inline const char* const demoEmail = "demo@velmora.example";
inline const char* const demoPassword = "velmora-demo";

} // namespace vlm::test
