#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "tarvine/offline/offline_store.hpp"
#include "tarvine/util/build_config.hpp"
#include "tarvine/server/http_session.hpp"
#include "tarvine/image_relays/address_policy.hpp"
#include "tarvine/image_relays/transfer.hpp"
#include "tarvine/util/result.hpp"
#include "tarvine/server/runtime.hpp"

namespace tarvine {

// Resolves a host name (or IP literal) to its addresses, in the order the resolver prefers
// them. Runs on the runtime's relay pool. The error text is the resolver's.
using HostResolver = std::function<Result<std::vector<boost::asio::ip::address>>(
    const std::string& host, unsigned short port)>;

// The system resolver (getaddrinfo).
Result<std::vector<boost::asio::ip::address>> resolve_with_system(const std::string& host,
                                                                  unsigned short port);

// Pictures kept for reading offline. An image relayed whole (a GET without Range, answered 200)
// while someone is signed in is kept in the offline store under that session, and answered from
// there when its origin cannot be reached (no address, no connection, or a 5xx). What the store
// holds counts against its limit and is evicted with the kept answers, least recently read first.
struct ImageKeeping {
    // The store, or nothing (then nothing is kept). Called on the relay pool only.
    std::function<OfflineStore*()> store;
    // The store's account of the signed-in session, or nothing when no one is signed in (then
    // nothing is kept or found). Called on the relay pool only.
    std::function<std::optional<std::string>()> account;
    // A larger image is passed on but not kept.
    std::size_t max_image_bytes = std::size_t{16} << 20;
};

// The store's key of a kept image, from the page's form of its address (page_address.hpp): apart
// from every kept API answer, whose keys start with a method.
std::string kept_image_key(std::string_view url);

struct RelayOptions {
    // Link previews are fetched from this origin's "/unfurl/".
    std::string web_origin{build_config::kWebOrigin};
    std::string user_agent{build_config::kHttpUserAgent};
    HostResolver resolve = resolve_with_system;
    AddressPolicy is_blocked = is_blocked_address;
    LocalAddresses local_addresses = local_interface_addresses;
    // An origin (exact scheme, host and port) the image relay may fetch from although its
    // addresses are refused otherwise; empty for none. Only the development configuration
    // compiles one in.
    std::string reachable_service_origin{build_config::kImageRelayServiceOrigin};
    // The signed-in user's session token, read for every preview request and sent to the web
    // origin as a bearer credential: the service makes previews for signed-in readers only, so
    // that it is nobody's open relay onto the network. Never sent with an image request. Unset,
    // or answering nothing, sends no credential.
    std::function<std::optional<std::string>()> session_token;
    ImageKeeping keeping;
    // How long a remote server has to accept the connection; tests shorten it.
    std::chrono::milliseconds connect_timeout = kRelayConnectTimeout;
};

// The image relay ("/_image/{key}") and the link-preview relay ("/unfurl/{key}"). Look-ups and
// transfers run on the runtime's relay pool; the answers are streamed from the connection's
// lane.
RelayHandlers make_relay_handlers(Runtime& runtime, RelayOptions options = {});

}  // namespace tarvine
