#include "server/asset_cache.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <malloc.h>

namespace tarvine {

std::atomic<const AssetCache*> ASSET_CACHE{nullptr};

std::string asset_name_for_key(std::string_view key) {
    const std::size_t first = key.find_first_not_of('/');
    std::string name(first == std::string_view::npos ? std::string_view{} : key.substr(first));
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::optional<std::string_view> AssetCache::find(std::string_view name) const {
    if (const auto it = m_files.find(name); it != m_files.end()) {
        return it->second;
    }
    return std::nullopt;
}

AssetCache build_asset_cache(const EmbeddedAssetStore& store) {
    const auto entries = store.entries();

    // Every file gets its own slot, laid out in store order; sizes are known up front, so the
    // files decompress straight into the arena.
    std::vector<std::size_t> offsets(entries.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        offsets[i] = total;
        total += entries[i].size;
    }
    AssetArena arena = AssetArena::allocate(total);

    // Decompression dominates start-up, so it is spread over the cores.
    std::vector<char> decoded(entries.size(), 0);
    const auto decompress = [&](std::size_t i) {
        const std::span<char> slot(arena.writable() + offsets[i], entries[i].size);
        decoded[i] = store.decompress_into(entries[i], slot) ? 1 : 0;
    };
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 1; w < workers; ++w) {
            threads.emplace_back([&, w] {
                for (std::size_t i = w; i < entries.size(); i += workers) {
                    decompress(i);
                }
            });
        }
        for (std::size_t i = 0; i < entries.size(); i += workers) {
            decompress(i);
        }
    }
    arena.seal();

    // Inserted in store order, so that a duplicate name keeps the last entry's contents.
    AssetCache::Files files;
    files.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (decoded[i] != 0) {
            files.insert_or_assign(asset_name_for_key(entries[i].key),
                                   std::string_view(arena.bytes() + offsets[i], entries[i].size));
        }
    }
    return AssetCache(std::move(arena), std::move(files));
}

void fill_asset_cache(const EmbeddedAssetStore& store) {
    auto cache = std::make_unique<AssetCache>(build_asset_cache(store));
    const AssetCache* expected = nullptr;
    if (ASSET_CACHE.compare_exchange_strong(expected, cache.get(), std::memory_order_acq_rel)) {
        // Installed for the life of the process; never torn down.
        static_cast<void>(cache.release());
    }
    // Start-up is the only reader of the compressed bundle and of the decoders' scratch memory
    // left free in the worker threads' allocator arenas: hand both back.
    store.release_stored_pages();
    ::malloc_trim(0);
}

}  // namespace tarvine
