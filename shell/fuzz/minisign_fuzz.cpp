// Fuzz target for the minisign texts the update server hands the program: a public-key file and
// a signature file, in their plain and base64 forms. Built with libFuzzer by the fuzz preset
// (fuzz/update.cmake). A signature made for other data must never verify.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarvine/update/minisign.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The key of the seed signatures in corpus/minisign (made with the minisign tool over the text
// "the new program\n"): a mutated signature that still verifies would have to be a forgery.
constexpr std::string_view kKeyFile =
    "untrusted comment: minisign public key 2F188BB0CDF4D4F4\n"
    "RWT01PTNsIsYL7SeA4qMHew7jRWuvjvxPxUHRy+sc5usN4O6rh8LD8od\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)tarvine::parse_minisign_public_key(input);
    (void)tarvine::parse_minisign_public_key_base64(input);

    static const auto key = tarvine::parse_minisign_public_key(kKeyFile);
    require(key.ok());
    static const auto signed_digest = tarvine::blake2b_512("the new program\n");
    static const auto other_digest = tarvine::blake2b_512("another program\n");
    (void)tarvine::verify_minisign_digest(key.value(), input, signed_digest);
    require(!tarvine::verify_minisign_digest(key.value(), input, other_digest).ok());
    return 0;
}
