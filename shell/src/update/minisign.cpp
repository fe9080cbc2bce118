/*
 * Checks minisign-format signatures over a package's BLAKE2b-512 digest, using libsodium for
 * base64, hashing and Ed25519. A public key file, or the base64 of one, is parsed into a key id
 * and a 32-byte key. A signature file, plain or base64, is split into four lines. Its signature is
 * checked against the digest, and its global signature is checked over that signature plus the
 * trusted comment. The digest comes from blake2b_512 for bytes in memory or from
 * blake2b_512_of_descriptor for an open file, and both first run sodium_ready.
 */
#include "tarvine/update/minisign.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sodium.h>
#include <unistd.h>

namespace tarvine {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// libsodium is initialised once per process: the function-local static is set on the first call,
// thread-safely, and later calls only read the stored outcome, so a failed start stays failed.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict standard base64 (padding required, nothing left over).
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // The buffer allows 3 bytes per 4 characters plus slack, and the vector is cut to the length
    // libsodium reports. The end check rejects a valid prefix followed by anything else, such as a
    // trailing newline.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return Error{"invalid base64"};
    }
    out.resize(length);
    return out;
}

// Splits on '\n' and drops one trailing '\r' per line, so CRLF files parse like LF ones. A final
// newline adds no empty line, so "a\nb\n" gives {"a","b"}. Blank lines inside are kept, so
// "a\n\nb" gives three lines.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Bytes are emitted from last to first, two uppercase digits each, so {0x01,0x02} becomes "0201".
std::string hex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // minisign prints key ids as a little-endian 64-bit number.
    for (std::size_t i = size; i-- > 0;) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

}  // namespace

// Accepts an untrusted-comment line followed by the key line, with any later lines ignored, or a
// file of exactly one line that is itself the key. Two or more lines whose first is not a comment
// are refused.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
    const auto lines = lines_of(file_text);
    std::string_view key_line;
    if (lines.size() >= 2 && lines[0].starts_with(kUntrusted)) {
        key_line = lines[1];
    } else if (lines.size() == 1) {
        key_line = lines[0];  // the key line alone
    } else {
        return Error{"public key: expected a comment line and a key line"};
    }
    auto bytes = decode_base64(key_line);
    // A minisign key decodes to 42 bytes: 2 for the algorithm "Ed", 8 for the key id and 32 for
    // the Ed25519 key, which the copies below take at offsets 2 and 10.
    if (!bytes || bytes.value().size() != 42) {
        return Error{"public key: the key line is not a base64 minisign key"};
    }
    const auto& raw = bytes.value();
    if (raw[0] != 'E' || raw[1] != 'd') {
        return Error{"public key: unsupported algorithm"};
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw.data() + 2, 8);
    std::memcpy(key.key.data(), raw.data() + 10, 32);
    return key;
}

// The argument is the whole key file in base64; it is decoded to text and then parsed exactly like
// a key file's text.
Result<MinisignPublicKey> parse_minisign_public_key_base64(std::string_view base64_of_file) {
    auto file = decode_base64(base64_of_file);
    if (!file) {
        return Error{"public key: invalid base64"};
    }
    const auto& raw = file.value();
    return parse_minisign_public_key(
        std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

// Succeeds only when all three checks pass. The signature must name this key's id, its Ed25519
// signature must verify over the given 64-byte digest, and its global signature must verify over
// that signature followed by the trusted comment. Each failure returns a message naming the check
// that failed.
Result<Unit> verify_minisign_digest(const MinisignPublicKey& key, std::string_view signature_file,
                                    const std::array<std::uint8_t, 64>& digest) {
    if (!sodium_ready()) {
        return Error{"signature: the crypto library could not start"};
    }
    // decoded owns the decoded bytes and signature_file is repointed into it, so it must outlive
    // every use of the lines below.
    std::string decoded;
    if (!signature_file.starts_with(kUntrusted)) {
        // Update servers often carry the signature file base64-encoded.
        auto raw = decode_base64(signature_file);
        if (!raw) {
            return Error{"signature: neither a minisign signature file nor its base64 form"};
        }
        decoded.assign(raw.value().begin(), raw.value().end());
        signature_file = decoded;
    }
    const auto lines = lines_of(signature_file);
    // Expected layout: untrusted comment, signature line, trusted comment, global signature; lines
    // after the fourth are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return Error{"signature: not a minisign signature file"};
    }
    auto signature = decode_base64(lines[1]);
    // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the Ed25519 signature, which
    // starts at offset 10.
    if (!signature || signature.value().size() != 74) {
        return Error{"signature: the signature line is not valid base64 of a minisign signature"};
    }
    auto global = decode_base64(lines[3]);
    if (!global || global.value().size() != crypto_sign_BYTES) {
        return Error{"signature: the global signature line is not valid base64"};
    }
    const auto& sig = signature.value();
    // "Ed" marks a signature over the raw file, which this function refuses since it holds only
    // the digest; "ED" marks one over the BLAKE2b-512 digest.
    if (sig[0] == 'E' && sig[1] == 'd') {
        return Error{"signature: legacy (unhashed) signatures are not accepted"};
    }
    if (sig[0] != 'E' || sig[1] != 'D') {
        return Error{"signature: unsupported algorithm"};
    }
    if (std::memcmp(sig.data() + 2, key.key_id.data(), 8) != 0) {
        return Error{"signature: made with key " + hex(sig.data() + 2, 8) + ", expected key " +
                     hex(key.key_id.data(), 8)};
    }
    const std::uint8_t* ed_signature = sig.data() + 10;
    if (crypto_sign_verify_detached(ed_signature, digest.data(), digest.size(), key.key.data()) !=
        0) {
        return Error{"signature: does not verify for this file"};
    }
    // The global signature binds the trusted comment to the file's signature.
    const std::string_view comment = lines[2].substr(kTrusted.size());
    // The trusted comment is taken after its prefix, so the global signature covers the 64
    // signature bytes followed by exactly that text, without the line end.
    std::vector<std::uint8_t> signed_comment(ed_signature, ed_signature + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global.value().data(), signed_comment.data(),
                                    signed_comment.size(), key.key.data()) != 0) {
        return Error{"signature: the trusted comment does not verify"};
    }
    return Unit{};
}

// Unkeyed BLAKE2b with a 64-byte output, the form of digest an "ED" signature covers.
std::array<std::uint8_t, 64> blake2b_512(std::string_view data) {
    std::array<std::uint8_t, 64> digest{};
    sodium_ready();
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    return digest;
}

// Hashes the file from offset 0 with pread in 64 KiB chunks, so the descriptor's own position
// neither matters nor moves. A read interrupted by a signal is retried, any other read error
// returns errno's text, and a zero-byte read marks the end.
Result<std::array<std::uint8_t, 64>> blake2b_512_of_descriptor(int fd) {
    if (!sodium_ready()) {
        return Error{"signature: the crypto library could not start"};
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 64);
    std::vector<unsigned char> buffer(1 << 16);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Error{"cannot read the download: " + std::string(std::strerror(errno))};
        }
        if (got == 0) {
            break;
        }
        crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(got));
        offset += got;
    }
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

}  // namespace tarvine
