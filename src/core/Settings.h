#pragma once

namespace vlm::settings
{
/** The maker's service, used when "VLM_API" is unset or empty. */
inline constexpr const char* defaultServiceAddress = "https://api.velmora.com";

/** Where the Support button writes to. */
inline constexpr const char* supportEmail = "support@velmora.com";

/** Where the Shop button leads. */
inline constexpr const char* shopAddress = "https://velmora.com/shop";
} // namespace vlm::settings
