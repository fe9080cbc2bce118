#pragma once

#include <functional>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace tarvine {

// Whether the image relay refuses to connect to `address`: private IPv4 networks (10/8,
// 172.16/12, 192.168/16), loopback (127/8, ::1), link-local (169.254/16, fe80::/10), the
// unspecified addresses (0.0.0.0, ::) and unique-local IPv6 (fc00::/7). An IPv4 address written
// in IPv6 form (::ffff:a.b.c.d or ::a.b.c.d) is judged as the IPv4 address it carries: the kernel
// connects to that IPv4 address, so ::ffff:127.0.0.1 reaches this machine like 127.0.0.1 does.
// Everything else passes, shared address space (100.64/10) and multicast included.
bool is_blocked_address(const boost::asio::ip::address& address);

// The decision the image relay applies to every resolved address (true: refuse). Production
// uses `is_blocked_address`; tests declare one loopback address reachable through it.
using AddressPolicy = std::function<bool(const boost::asio::ip::address&)>;

// The addresses of this machine's own network interfaces, read afresh on every call (they come
// and go with the network). A service listening on all addresses answers on each of them, public
// ones included, so the image relay refuses them too.
std::vector<boost::asio::ip::address> local_interface_addresses();
using LocalAddresses = std::function<std::vector<boost::asio::ip::address>()>;

}  // namespace tarvine
