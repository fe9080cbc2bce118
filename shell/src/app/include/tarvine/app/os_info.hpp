#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvine {

// The description of the system the page reads synchronously (prepared once at start): platform
// and type "linux", family "unix", architecture, line ending, executable extension and the OS
// version found in os-release (VERSION_ID, else "unknown").
nlohmann::json os_description(std::string_view os_release);

// The contents of /etc/os-release, or of /usr/lib/os-release when the first is missing.
std::string read_os_release();

}  // namespace tarvine
