#pragma once

// Built-in addresses of the outside services, in one place. The service base
// address can be overridden with CELANTO_API_BASE; the other two are used as
// they stand. The defaults point at a closed local port so that a build
// without a real service fails at once instead of waiting for a time-out.
namespace celanto::service_defaults {

inline constexpr const char* API_BASE_URL = "https://127.0.0.1:9";
inline constexpr const char* WEBSITE_URL = "https://www.velisto.example";
inline constexpr const char* DOCUMENTATION_HOST = "https://docs.velisto.example";
inline constexpr const char* MANUAL_PATH = "/tools/Manuale_Celanto.pdf";

}  // namespace celanto::service_defaults
