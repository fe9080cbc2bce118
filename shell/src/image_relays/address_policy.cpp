/*
 * Decides whether an address belongs to a private, loopback, link-local or unspecified range, and
 * lists the addresses of the machine's own interfaces. is_blocked_address sends IPv4 to a table of
 * network prefixes and IPv6 to byte-pattern checks. An IPv6 address that carries an IPv4 address
 * in its last 32 bits is judged by that IPv4 address.
 */
#include "tarvine/image_relays/address_policy.hpp"

#include <cstdint>
#include <cstring>

#include <ifaddrs.h>
#include <netinet/in.h>

namespace tarvine {

namespace {

using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

bool in_v4_network(std::uint32_t address, std::uint32_t network, int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (address & mask) == network;
}

bool is_blocked_v4(const address_v4& address) {
    const std::uint32_t a = address.to_uint();
    return in_v4_network(a, 0x0A000000, 8)      // 10.0.0.0/8
           || in_v4_network(a, 0xAC100000, 12)  // 172.16.0.0/12
           || in_v4_network(a, 0xC0A80000, 16)  // 192.168.0.0/16
           || in_v4_network(a, 0x7F000000, 8)   // 127.0.0.0/8
           || in_v4_network(a, 0xA9FE0000, 16)  // 169.254.0.0/16
           || a == 0;                           // 0.0.0.0
}

bool is_blocked_v6(const address_v6& address) {
    const address_v6::bytes_type b = address.to_bytes();
    if (address.is_loopback() || address.is_unspecified()) {
        return true;
    }
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) {  // fe80::/10
        return true;
    }
    if ((b[0] & 0xFE) == 0xFC) {  // fc00::/7
        return true;
    }
    // IPv4-mapped (::ffff:0:0/96) and IPv4-compatible (::/96, apart from :: and ::1 above) forms
    // carry an IPv4 address in their last 32 bits.
    bool zero_prefix = true;
    for (int i = 0; i < 10; ++i) {
        zero_prefix = zero_prefix && b[static_cast<std::size_t>(i)] == 0;
    }
    const bool mapped = zero_prefix && b[10] == 0xFF && b[11] == 0xFF;
    const bool compatible = zero_prefix && b[10] == 0 && b[11] == 0;
    if (mapped || compatible) {
        return is_blocked_v4(address_v4({b[12], b[13], b[14], b[15]}));
    }
    return false;
}

}  // namespace

bool is_blocked_address(const boost::asio::ip::address& address) {
    return address.is_v4() ? is_blocked_v4(address.to_v4()) : is_blocked_v6(address.to_v6());
}

std::vector<boost::asio::ip::address> local_interface_addresses() {
    std::vector<boost::asio::ip::address> addresses;
    ifaddrs* list = nullptr;
    // If the interfaces cannot be read, the list comes back empty rather than as an error.
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_INET) {
            sockaddr_in in{};
            // The entry is copied into a sockaddr_in instead of being cast, so there is no
            // misaligned or aliased read. ntohl then turns the network-order address into the
            // host-order integer that address_v4 takes.
            std::memcpy(&in, entry->ifa_addr, sizeof in);
            addresses.emplace_back(address_v4(ntohl(in.sin_addr.s_addr)));
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            sockaddr_in6 in6{};
            std::memcpy(&in6, entry->ifa_addr, sizeof in6);
            address_v6::bytes_type bytes{};
            std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
            // Without the zone: a resolved address is compared by its bytes.
            addresses.emplace_back(address_v6(bytes));
        }
    }
    ::freeifaddrs(list);
    return addresses;
}

}  // namespace tarvine
