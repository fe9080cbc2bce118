#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvine {

enum class Navigation { Allow, Deny };

// The web-view layer's own scheme, reserved for pages and protocol handlers the layer itself may
// serve; the guard lets it through like "about:". Its host prefix ("tarvine-shell.") and
// "bootstrapper." name hosts under ".localhost" only.
inline constexpr std::string_view kInternalScheme = "tarvine-shell";

// The hosts an http(s) navigation may reach exactly.
struct NavigationHosts {
    std::vector<std::string> exact;
};

// localhost, 127.0.0.1, the service's web host in its production and development form, and the
// hosts that embeddable players and the bot challenge are served from.
NavigationHosts default_navigation_hosts();

// Decides whether the main window's web view (top document or embedded frame) may navigate to
// `address`. A denied navigation simply does not happen.
Navigation decide_navigation(std::string_view address, const NavigationHosts& hosts);

}  // namespace tarvine
