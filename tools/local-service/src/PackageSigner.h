#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vlm
{

/** Signs what the download information says about a package, with Ed25519, so that the hub
    can tell a package and its checksum came from the service. The signed statement is UTF-8,
    one item a line, each line ending in "\n":

        vlm-package-v1
        <product id>
        <version>
        <platform key>
        <size in decimal bytes, 0 when not announced>
        <SHA-256, lower-case hex>

    When the download information announces a manifest of the package's files, the statement
    is "vlm-package-v2" and a last line holds the manifest's SHA-256, lower-case hex.
*/
class PackageSigner
{
public:
    /** Reads a key file: a 32-byte Ed25519 seed in standard base64 (whitespace around it is
        ignored). Empty, with the reason in `error`, when the file is unreadable or not such a key. */
    static std::optional<PackageSigner> fromFile (const std::string& path, std::string& error);

    /** The same from the file's text. */
    static std::optional<PackageSigner> fromSeedText (const std::string& text, std::string& error);

    PackageSigner (const PackageSigner&) = default;
    PackageSigner& operator= (const PackageSigner&) = default;
    ~PackageSigner();

    /** The statement; v2, covering the manifest too, when `manifestSha256Hex` is not empty. */
    static std::string statement (const std::string& productId,
                                  const std::string& version,
                                  const std::string& platform,
                                  int64_t size,
                                  const std::string& sha256Hex,
                                  const std::string& manifestSha256Hex = {});

    /** The 64-byte detached signature of `message`, in standard base64. */
    std::string sign (const std::string& message) const;

    /** The 32-byte public key, in standard base64. */
    std::string publicKey() const;

private:
    PackageSigner() = default;

    std::array<unsigned char, 64> secretKey {};
    std::array<unsigned char, 32> publicKeyBytes {};
};

} // namespace vlm
