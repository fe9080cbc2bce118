#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/asset_arena.hpp"
#include "server/embedded_assets.hpp"

namespace tarvine {

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// Asset name ("index.html", "feeds/__shell__.html") → decompressed file contents, all held in
// one sealed arena.
class AssetCache {
  public:
    using Files = std::unordered_map<std::string, std::string_view, StringHash, std::equal_to<>>;

    AssetCache() = default;  // empty
    AssetCache(AssetArena arena, Files files)
        : m_arena(std::move(arena)), m_files(std::move(files)) {}

    bool empty() const { return m_files.empty(); }
    std::size_t size() const { return m_files.size(); }
    // The contents of `name`; a view valid as long as the cache.
    std::optional<std::string_view> find(std::string_view name) const;
    const Files& files() const { return m_files; }
    // Where the arena keeps its bytes, to send a file's contents straight from it.
    const AssetArena& arena() const { return m_arena; }

  private:
    AssetArena m_arena;
    Files m_files;
};

// The process-wide cache: installed once by fill_asset_cache, read-only and alive until exit, so
// request handlers read it without a lock and may hand out views into it.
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
