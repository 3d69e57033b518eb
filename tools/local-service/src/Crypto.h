#pragma once

#include <cstdint>
#include <string>

namespace vlm
{

/** The libsodium calls the service needs: random tokens, token digests, password hashes, SHA-256. */
class Crypto
{
public:
    /** Initialises libsodium; false when it cannot be used. */
    static bool init();

    /** 32 random bytes as URL-safe base64 without padding. */
    static std::string randomToken();

    /** Hex BLAKE2b-256 of a token: what the database stores instead of the token. */
    static std::string tokenDigest (const std::string& token);

    /** Argon2id with the given limits (0 means libsodium's interactive ones). */
    Crypto (uint64_t opsLimit, uint64_t memLimitBytes);

    std::string hashPassword (const std::string& password) const;
    static bool verifyPassword (const std::string& hash, const std::string& password);

    /** Lower-case hex SHA-256 of some bytes. */
    static std::string sha256 (const std::string& data);

    /** Lower-case hex SHA-256 of a whole file; empty when it cannot be read. */
    static std::string sha256OfFile (const std::string& path);

private:
    uint64_t ops;
    size_t mem;
};

} // namespace vlm
