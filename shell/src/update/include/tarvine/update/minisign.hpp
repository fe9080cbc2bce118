#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tarvine/util/result.hpp"

namespace tarvine {

// A minisign public key: the 8-byte key id and the Ed25519 key.
struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The key from the text of a minisign public-key file (a comment line, then the key line).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

// The key from the base64 form of that file, as the build configuration stores it.
Result<MinisignPublicKey> parse_minisign_public_key_base64(std::string_view base64_of_file);

// Verifies `signature_file` (the text of a .minisig file, or its base64 form) for the given
// BLAKE2b-512 digest of the signed data. Only the prehashed "ED" form is accepted: the legacy
// form signs the whole file unhashed and is refused. The key id must match, and the global
// signature must cover the signature and its trusted comment.
Result<Unit> verify_minisign_digest(const MinisignPublicKey& key, std::string_view signature_file,
                                    const std::array<std::uint8_t, 64>& digest);

// The BLAKE2b-512 digest of everything in the open file `fd`, read from its start in chunks so
// large packages need little memory. Reading the descriptor the package was written through
// verifies the very bytes that will be installed, whatever happens to names meanwhile.
Result<std::array<std::uint8_t, 64>> blake2b_512_of_descriptor(int fd);

std::array<std::uint8_t, 64> blake2b_512(std::string_view data);

}  // namespace tarvine
