#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarvine/core/embedded_assets.hpp"

namespace tarvine {

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// Asset name ("index.html", "feeds/__shell__.html") → decompressed file contents.
using AssetCache = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// The process-wide cache: installed once by fill_asset_cache, read-only and alive until exit, so
// request handlers read it without a lock and may hand out views into its strings.
extern std::atomic<const AssetCache*> ASSET_CACHE;

// The cache name of a store key: leading "/" removed, "\" turned into "/".
std::string asset_name_for_key(std::string_view key);

// Decompresses every entry of `store` into a new cache. Entries that fail to decompress are
// skipped silently; a later entry with the same name replaces an earlier one.
AssetCache build_asset_cache(const EmbeddedAssetStore& store);

// Builds the cache from `store` and installs it as ASSET_CACHE unless one is installed already,
// in which case the new one is discarded.
void fill_asset_cache(const EmbeddedAssetStore& store);

}  // namespace tarvine
