#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tarvine/command_table/command_table.hpp"

namespace tarvine {

// Which page origins may reach native commands: exact origins, plus hosts reachable over http on
// any port.
struct Capability {
    std::vector<std::string> origins;
    std::vector<std::string> http_hosts_any_port;
};

// The page's own origin (the local server), http://localhost and http://127.0.0.1 on any port,
// and the service's web origin in its production and development form.
Capability default_capability();

bool origin_allowed(const Capability& capability, std::string_view origin);

// Where the local server's relays answer with remote bytes. A document at such a path holds
// someone else's content under the program's own origin, so the bridge never serves it.
inline constexpr std::array<std::string_view, 3> kRelayPathPrefixes = {"/_image/", "/unfurl/",
                                                                       "/_audio/"};

// Whether the bridge serves the document at `address`: an http(s) address of an origin in the
// capability whose path is not under a relay.
bool bridge_serves(const Capability& capability, std::string_view address);

enum class FrameKind { Top, Embedded };

// Who sent a call, as the web-view layer saw it: the frame, the address the bridge script read
// from its own document's location, and the address the web view shows at the time the call
// arrives.
struct CallSource {
    FrameKind frame = FrameKind::Embedded;
    std::string claimed_address;
    std::string page_address;
};

// The page's way in: checks the caller against the capability, then hands the call to the
// program's command table or to the table of web-view facilities (version, links, opener).
class PageDispatch {
  public:
    PageDispatch(Capability capability, const CommandTable& commands,
                 const CommandTable& facilities, CommandExecutors executors);

    // Answers `reply` exactly once, on the main thread: a call from an embedded frame, from an
    // origin outside the capability, from a relayed document (by either address), from a
    // document the view no longer shows, or naming a command no permission lists is refused with
    // the not-allowed text before any table sees it; a permitted name that no table holds gets
    // the not-found text.
    void handle(const CallSource& source, std::string_view command, const Json& args,
                Reply reply) const;

  private:
    bool caller_allowed(const CallSource& source) const;

    Capability m_capability;
    const CommandTable& m_commands;
    const CommandTable& m_facilities;
    CommandExecutors m_executors;
};

}  // namespace tarvine
