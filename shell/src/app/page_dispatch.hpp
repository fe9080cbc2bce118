#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.hpp"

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

enum class FrameKind { Top, Embedded };

// Who sent a call, as the web-view layer saw it: the frame, the origin the bridge script read
// from its own document, and the address the web view shows at the time the call arrives.
struct CallSource {
    FrameKind frame = FrameKind::Embedded;
    std::string claimed_origin;
    std::string page_address;
};

// The page's way in: checks the caller against the capability, then hands the call to the
// program's command table or to the table of web-view facilities (version, links, opener).
class PageDispatch {
  public:
    PageDispatch(Capability capability, const CommandTable& commands,
                 const CommandTable& facilities, CommandExecutors executors);

    // Answers `reply` exactly once, on the main thread: a call from an embedded frame, from an
    // origin outside the capability, or naming a command no permission lists is refused with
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
