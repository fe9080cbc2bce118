#include "tarvine/app/navigation_guard.hpp"

#include <algorithm>
#include <array>

#include "tarvine/util/build_config.hpp"
#include "tarvine/app/url_parts.hpp"

namespace tarvine {

namespace {

// Where embedded players and widgets of the services articles link to are served from, and the
// host of the bot challenge that some of them show first.
constexpr std::array<std::string_view, 7> kEmbedHosts = {
    "www.tiktok.com",
    "player.vimeo.com",
    "open.spotify.com",
    "w.soundcloud.com",
    "embed.music.apple.com",
    "www.youtube-nocookie.com",
    "challenges.cloudflare.com",
};

constexpr std::array<std::string_view, 5> kOpenSchemes = {
    kInternalScheme, "about", "tarvine", "bootstrapper", build_config::kIdentifier,
};

}  // namespace

NavigationHosts default_navigation_hosts() {
    NavigationHosts hosts;
    hosts.exact = {"localhost", "127.0.0.1"};
    for (const std::string_view origin : {build_config::kWebOrigin, build_config::kWebOriginDev}) {
        if (auto parts = parse_url(origin); parts && parts->host) {
            hosts.exact.push_back(*parts->host);
        }
    }
    hosts.exact.insert(hosts.exact.end(), kEmbedHosts.begin(), kEmbedHosts.end());
    return hosts;
}

Navigation decide_navigation(std::string_view address, const NavigationHosts& hosts) {
    const auto parts = parse_url(address);
    if (!parts || parts->scheme.empty()) {
        return Navigation::Deny;
    }
    if (std::find(kOpenSchemes.begin(), kOpenSchemes.end(), parts->scheme) != kOpenSchemes.end()) {
        return Navigation::Allow;
    }
    if (parts->scheme != "http" && parts->scheme != "https") {
        return Navigation::Deny;
    }
    if (!parts->host) {
        return Navigation::Deny;
    }
    const std::string& host = *parts->host;
    if (std::find(hosts.exact.begin(), hosts.exact.end(), host) != hosts.exact.end()) {
        return Navigation::Allow;
    }
    // Every name under ".localhost" resolves to this machine. The framework's own host prefixes
    // ("bootstrapper." and the internal one) count only there too: on their own they would
    // admit any public host that merely starts with them.
    if (host.ends_with(".localhost")) {
        return Navigation::Allow;
    }
    return Navigation::Deny;
}

}  // namespace tarvine
