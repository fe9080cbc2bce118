#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvine/core/asset_cache.hpp"

namespace tarvine {

// Where load_asset looks for a name, first match wins: the asset cache, then the web bundle's
// build-output directory, then the installed resource directory. Disk sources are optional.
struct StaticSources {
    const AssetCache* cache = nullptr;
    std::filesystem::path build_output_dir;
    std::optional<std::filesystem::path> resource_dir;
};

// The sources the programs use: ASSET_CACHE, the build-output directory compiled in (none in a
// release build) and the resource directory next to the installed executable.
StaticSources default_static_sources();

// File contents: a view into the immortal asset cache (served without copying) or bytes read
// from disk.
class AssetBytes {
  public:
    static AssetBytes borrowed(std::string_view bytes) { return AssetBytes(bytes); }
    static AssetBytes owned(std::string bytes) { return AssetBytes(std::move(bytes)); }
    AssetBytes() = default;

    std::string_view view() const {
        return std::visit([](const auto& b) { return std::string_view(b); }, m_bytes);
    }

  private:
    explicit AssetBytes(std::string_view bytes) : m_bytes(bytes) {}
    explicit AssetBytes(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::variant<std::string_view, std::string> m_bytes;
};

enum class Flight { No, Yes };

std::optional<AssetBytes> load_asset(const StaticSources& sources, std::string_view name);

std::optional<AssetBytes> resolve_asset(const StaticSources& sources,
                                        const std::vector<std::string>& segments,
                                        std::string_view extension);

struct StaticResponse {
    unsigned status = 200;
    std::string_view content_type;  // empty for the redirect
    std::string location;           // set for the redirect
    AssetBytes body;
};

// Maps a request path (as sent, without the query) to an exported file of the web application,
// writing the request's diagnostic lines to standard error.
StaticResponse handle_static(const StaticSources& sources, std::string_view raw_path,
                             Flight flight);

}  // namespace tarvine
