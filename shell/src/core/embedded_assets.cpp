/*
 * Reads files out of a blob of Brotli streams indexed by a key-sorted span of entries. resolve
 * binary-searches a key, and decompress bounds-checks the entry against the blob before decoding
 * into a buffer of the recorded size. release_stored_pages advises the kernel on the blob's whole
 * pages once decoding is done.
 */
#include "tarvine/core/embedded_assets.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include <brotli/decode.h>

namespace tarvine {

EmbeddedAssetStore::EmbeddedAssetStore(std::span<const EmbeddedAsset> entries,
                                       const unsigned char* blob, std::size_t blob_size)
    : m_entries(entries), m_blob(blob), m_blob_size(blob_size) {}

std::string_view EmbeddedAssetStore::stored_bytes(const EmbeddedAsset& entry) const {
    // The offset is widened before the addition, so two 32-bit values cannot wrap; an entry
    // outside the blob gives an empty view.
    if (static_cast<std::size_t>(entry.offset) + entry.compressed_size > m_blob_size) {
        return {};
    }
    return {reinterpret_cast<const char*>(m_blob) + entry.offset, entry.compressed_size};
}

void EmbeddedAssetStore::release_stored_pages() const {
    // Only whole pages inside the blob: its first and last page may hold other data.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(m_blob);
    // With 4096-byte pages, a blob at 5000 of 10000 bytes gives first 8192 and last 12288, so one
    // page is advised.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + m_blob_size) / page * page;
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_PAGEOUT);
    }
}

std::optional<std::string> EmbeddedAssetStore::decompress(const EmbeddedAsset& entry) const {
    const std::string_view stored = stored_bytes(entry);
    if (stored.size() != entry.compressed_size) {
        return std::nullopt;
    }
    // The buffer has exactly the recorded size. A longer stream does not fit and fails, while a
    // shorter one fails the size check below.
    std::string out(entry.size, '\0');
    std::size_t decoded_size = out.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(stored.size(), reinterpret_cast<const std::uint8_t*>(stored.data()),
                                &decoded_size, reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.size) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> EmbeddedAssetStore::resolve(std::string_view key) const {
    // lower_bound relies on the entries being sorted by byte-wise comparison of their keys.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const EmbeddedAsset& entry, std::string_view k) {
                                         return std::string_view(entry.key) < k;
                                     });
    if (it == m_entries.end() || std::string_view(it->key) != key) {
        return std::nullopt;
    }
    return decompress(*it);
}

}  // namespace tarvine
