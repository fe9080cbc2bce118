// Fuzz target for the image relay's input checks: the key decoding, the address check and the
// blocked-address decision. Built with libFuzzer by the fuzz preset (fuzz/relay.cmake); the relay
// tests also replay it over a seed set and generated inputs.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "tarvine/image_relays/address_policy.hpp"
#include "tarvine/image_relays/image_address.hpp"
#include "tarvine/util/utf8.hpp"

namespace {

using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check_address(std::string_view text) {
    const auto parsed = tarvine::parse_image_address(text);
    if (!parsed) {
        return;
    }
    const tarvine::ImageAddress& address = parsed.value();
    require(text.starts_with("http://") || text.starts_with("https://"));
    require(address.url.starts_with("http://") || address.url.starts_with("https://"));
    require(!address.host.empty());
    // The normalised form is what gets fetched; it must pass the same check to the same host.
    const auto again = tarvine::parse_image_address(address.url);
    require(again.ok() && again.value().host == address.host &&
            again.value().connect_port == address.connect_port);
}

void check_addresses(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return;
    }
    const address_v4 v4({data[0], data[1], data[2], data[3]});
    address_v6::bytes_type mapped{};
    mapped[10] = 0xFF;
    mapped[11] = 0xFF;
    address_v6::bytes_type compatible{};
    for (std::size_t i = 0; i < 4; ++i) {
        mapped[12 + i] = data[i];
        compatible[12 + i] = data[i];
    }
    const bool blocked = tarvine::is_blocked_address(v4);
    require(tarvine::is_blocked_address(address_v6(mapped)) == blocked);
    // ::0.0.0.1 is the IPv6 loopback address, blocked in its own right.
    if (v4.to_uint() != 1) {
        require(tarvine::is_blocked_address(address_v6(compatible)) == blocked);
    }
    if (size >= 16) {
        address_v6::bytes_type bytes{};
        for (std::size_t i = 0; i < 16; ++i) {
            bytes[i] = data[i];
        }
        const address_v6 v6(bytes);
        // fe80::/10 and fc00::/7 are blocked whatever follows the prefix.
        if ((bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) || (bytes[0] & 0xFE) == 0xFC) {
            require(tarvine::is_blocked_address(v6));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto decoded = tarvine::decode_image_key(input);
    if (decoded) {
        require(tarvine::utf8_lossy(decoded.value()) == decoded.value());
        require(input.find('=') == std::string_view::npos);
        check_address(decoded.value());
    }
    check_address(input);
    check_addresses(data, size);
    return 0;
}
