/*
 * Decides whether a page call may reach native code, and routes it. default_capability lists the
 * admitted origins, and origin_allowed and bridge_serves test an origin or an address against
 * them. PageDispatch::handle refuses a caller that fails caller_allowed, then passes the call to
 * the command table or to the facilities table.
 */
#include "tarvine/app/page_dispatch.hpp"

#include <algorithm>

#include "tarvine/util/build_config.hpp"
#include "tarvine/app/commands.hpp"
#include "tarvine/app/url_parts.hpp"

namespace tarvine {

Capability default_capability() {
    Capability capability;
    // The local server's origin, spelled the way url_origin would produce it.
    capability.origins.push_back("http://localhost:" +
                                 std::to_string(build_config::LOCAL_SERVER_PORT));
    for (const std::string_view origin : {build_config::kWebOrigin, build_config::kWebOriginDev}) {
        // Build-time origins are normalised so they compare equal to url_origin output; one that
        // yields no http(s) host is skipped.
        if (auto normalised = url_origin(origin)) {
            capability.origins.push_back(std::move(*normalised));
        }
    }
    capability.http_hosts_any_port = {"localhost", "127.0.0.1"};
    return capability;
}

bool origin_allowed(const Capability& capability, std::string_view origin) {
    if (std::find(capability.origins.begin(), capability.origins.end(), origin) !=
        capability.origins.end()) {
        return true;
    }
    // Compare the origin as parsed, so "http://localhost:80" and "http://localhost" agree and a
    // look-alike such as "http://localhost.evil.example" never matches.
    const auto parts = parse_url(origin);
    if (!parts || parts->scheme != "http" || !parts->host || url_origin(origin) != origin) {
        return false;
    }
    return std::find(capability.http_hosts_any_port.begin(), capability.http_hosts_any_port.end(),
                     *parts->host) != capability.http_hosts_any_port.end();
}

bool bridge_serves(const Capability& capability, std::string_view address) {
    const auto parts = parse_url(address);
    const auto origin = url_origin(address);
    if (!parts || !origin || !origin_allowed(capability, *origin)) {
        return false;
    }
    // An address whose origin is admitted still fails when its path starts with any of
    // kRelayPathPrefixes.
    return std::none_of(kRelayPathPrefixes.begin(), kRelayPathPrefixes.end(),
                        [&](std::string_view prefix) { return parts->path.starts_with(prefix); });
}

PageDispatch::PageDispatch(Capability capability, const CommandTable& commands,
                           const CommandTable& facilities, CommandExecutors executors)
    : m_capability(std::move(capability)),
      m_commands(commands),
      m_facilities(facilities),
      m_executors(std::move(executors)) {}

bool PageDispatch::caller_allowed(const CallSource& source) const {
    // Embedded frames are refused, whatever their origin.
    if (source.frame != FrameKind::Top) {
        return false;
    }
    // The document the bridge script sits in and the one the web view shows now must both be
    // served, and of one origin: during a navigation either may already be the next document.
    return bridge_serves(m_capability, source.claimed_address) &&
           bridge_serves(m_capability, source.page_address) &&
           url_origin(source.claimed_address) == url_origin(source.page_address);
}

void PageDispatch::handle(const CallSource& source, std::string_view command, const Json& args,
                          Reply reply) const {
    if (!caller_allowed(source)) {
        reply(Error{not_allowed_text(command)});
        return;
    }
    if (is_app_command(command)) {
        // The reply is copied because dispatch takes it by move; when no entry matches, the copy
        // answers the caller.
        Reply keep = reply;
        if (!m_commands.dispatch(command, args, std::move(reply), m_executors)) {
            keep(Error{not_found_text(command)});
        }
        return;
    }
    // A name that is not an app command and that no facility holds is refused with the not-allowed
    // text rather than the not-found text.
    Reply keep = reply;
    if (!m_facilities.dispatch(command, args, std::move(reply), m_executors)) {
        keep(Error{not_allowed_text(command)});
    }
}

}  // namespace tarvine
