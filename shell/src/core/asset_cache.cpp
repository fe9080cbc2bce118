#include "tarvine/core/asset_cache.hpp"

#include <algorithm>
#include <memory>
#include <optional>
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

AssetCache build_asset_cache(const EmbeddedAssetStore& store) {
    const auto entries = store.entries();

    // Decompression dominates start-up, so it is spread over the cores; insertion stays in store
    // order so that a duplicate name keeps the last entry's contents.
    std::vector<std::optional<std::string>> contents(entries.size());
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 1; w < workers; ++w) {
            threads.emplace_back([&, w] {
                for (std::size_t i = w; i < entries.size(); i += workers) {
                    contents[i] = store.decompress(entries[i]);
                }
            });
        }
        for (std::size_t i = 0; i < entries.size(); i += workers) {
            contents[i] = store.decompress(entries[i]);
        }
    }

    AssetCache cache;
    cache.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (contents[i]) {
            cache.insert_or_assign(asset_name_for_key(entries[i].key), std::move(*contents[i]));
        }
    }
    return cache;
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
