#include "tarvine/core/static_handler.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tarvine/util/build_config.hpp"
#include "tarvine/core/content_type.hpp"
#include "tarvine/util/percent_decode.hpp"

namespace tarvine {

namespace fs = std::filesystem;

namespace {

// A name may only reach the disk sources when it stays inside their directory: relative, no
// "." or ".." segment and no NUL byte (after percent-decoding a request can carry any of them).
bool stays_inside(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view segment = name.substr(start, end - start);
        if (segment == ".." || segment == ".") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::optional<AssetBytes> read_inside(const fs::path& dir, std::string_view name) {
    if (dir.empty() || !stays_inside(name)) {
        return std::nullopt;
    }
    std::ifstream in(dir / fs::path(name), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return AssetBytes::owned(std::move(bytes));
}

std::optional<fs::path> installed_resource_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return std::nullopt;
    }
    return exe.parent_path().parent_path() / "share" / "tarvine";
}

std::vector<std::string> split_segments(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            segments.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return segments;
}

bool ends_with_txt(std::string_view path) {
    return path.ends_with(".txt");
}

}  // namespace

StaticSources default_static_sources() {
    static const std::optional<fs::path> resource_dir = installed_resource_dir();
    return {ASSET_CACHE.load(std::memory_order_acquire), fs::path(build_config::kDiskAssetDir),
            resource_dir};
}

std::optional<AssetBytes> load_asset(const StaticSources& sources, std::string_view name) {
    if (sources.cache != nullptr && !sources.cache->empty()) {
        if (const auto it = sources.cache->find(name); it != sources.cache->end()) {
            return AssetBytes::borrowed(it->second);
        }
    }
    if (auto bytes = read_inside(sources.build_output_dir, name)) {
        return bytes;
    }
    if (sources.resource_dir) {
        return read_inside(*sources.resource_dir, name);
    }
    return std::nullopt;
}

std::optional<AssetBytes> resolve_asset(const StaticSources& sources,
                                        const std::vector<std::string>& segments,
                                        std::string_view extension) {
    if (segments.empty()) {
        return load_asset(sources, "index." + std::string(extension));
    }
    std::string base;
    for (const auto& segment : segments) {
        if (!base.empty()) {
            base += '/';
        }
        base += segment;
    }
    // A name with a dot in its last segment is a file asked for by its full name (a script, a
    // font); only extension-less names are routes with a document and a payload form.
    if (segments.back().find('.') != std::string::npos) {
        return load_asset(sources, base);
    }
    if (auto found = load_asset(sources, base + "." + std::string(extension))) {
        return found;
    }
    return load_asset(sources, base + "/index." + std::string(extension));
}

StaticResponse handle_static(const StaticSources& sources, std::string_view raw_path,
                             Flight flight) {
    const std::string_view path = raw_path.empty() ? std::string_view("/") : raw_path;
    const bool is_flight = flight == Flight::Yes;

    // The lines of one request are written with a single call so that concurrent requests do
    // not interleave them.
    std::string log = "handle_static: " + std::string(path) +
                      (is_flight ? " (flight=true)\n" : " (flight=false)\n");
    const auto finish = [&log](StaticResponse response) {
        std::fwrite(log.data(), 1, log.size(), stderr);
        return response;
    };

    // A document address never ends in ".txt"; the router's payload form is only asked for with
    // the flight header, so a plain request for one is sent to the route itself.
    if (!is_flight && path.size() > 3 && ends_with_txt(path)) {
        std::string target(path.substr(0, path.size() - 4));
        log += "  -> 301 -> " + target + "\n";
        StaticResponse response;
        response.status = 301;
        response.location = std::move(target);
        return finish(std::move(response));
    }

    const std::string decoded = percent_decode_path(path);
    std::string_view trimmed = decoded;
    if (ends_with_txt(trimmed)) {
        trimmed.remove_suffix(4);
    }
    while (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.remove_suffix(1);
    }
    while (!trimmed.empty() && trimmed.front() == '/') {
        trimmed.remove_prefix(1);
    }
    std::vector<std::string> segments = split_segments(trimmed);
    const std::string_view extension = is_flight ? "txt" : "html";

    std::optional<AssetBytes> found = resolve_asset(sources, segments, extension);
    if (!found && segments.size() >= 2) {
        // Dynamic routes are exported once, with "__shell__" as their second path component.
        segments[1] = "__shell__";
        found = resolve_asset(sources, segments, extension);
    }
    if (!found) {
        found = load_asset(sources, "index." + std::string(extension));
    }
    if (!found) {
        log += "  -> 404\n";
        StaticResponse response;
        response.status = 404;
        response.content_type = "text/plain; charset=utf-8";
        response.body = AssetBytes::borrowed("not found");
        return finish(std::move(response));
    }

    StaticResponse response;
    response.content_type = is_flight ? kFlightContentType : content_type_for(decoded);
    log += "  -> " + std::string(response.content_type) + "\n";
    response.body = std::move(*found);
    return finish(std::move(response));
}

}  // namespace tarvine
