#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvine {

// One file of a packed bundle: its key ("/" + path relative to the bundle root) and where its
// Brotli-compressed bytes sit in the bundle's blob.
struct EmbeddedAsset {
    const char* key;
    std::uint32_t offset;
    std::uint32_t compressed_size;
    std::uint32_t size;
};

// A bundle packed into the executable at build time by tarvine-pack-assets. Entries are sorted
// by key. The store is immutable and lives as long as the program.
class EmbeddedAssetStore {
  public:
    EmbeddedAssetStore(std::span<const EmbeddedAsset> entries, const unsigned char* blob,
                       std::size_t blob_size);

    std::span<const EmbeddedAsset> entries() const { return m_entries; }

    // The stored (compressed) bytes of an entry.
    std::string_view stored_bytes(const EmbeddedAsset& entry) const;

    // The decompressed contents of the file under `key`, or nothing when there is no such key or
    // its bytes do not decompress to the recorded size.
    std::optional<std::string> resolve(std::string_view key) const;

    // Decompresses one entry; nothing when the stored bytes are damaged.
    std::optional<std::string> decompress(const EmbeddedAsset& entry) const;

    // Asks the kernel to reclaim the blob's pages once everything has been decompressed. The
    // blob of a packed bundle is read-only data of the executable, so its pages are simply
    // dropped and a later read brings them back from the file; pages of any other memory are
    // paged out, never lost.
    void release_stored_pages() const;

  private:
    std::span<const EmbeddedAsset> m_entries;
    const unsigned char* m_blob;
    std::size_t m_blob_size;
};

namespace bundles {
// The web application's static export, embedded in every program that links tarvine_web_bundle.
const EmbeddedAssetStore& web_bundle();
}  // namespace bundles

}  // namespace tarvine
