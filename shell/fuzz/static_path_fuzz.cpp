// Fuzz target for the local server's static resolution: a request path, percent-decoded, mapped
// to a file of the asset cache or of the disk directories. Whatever the path, only files of those
// sources come back (never a file beside them), and the decoding keeps its own promises.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "tarvine/core/static_handler.hpp"
#include "tarvine/util/percent_decode.hpp"
#include "tarvine/util/utf8.hpp"

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Served from the build-output directory, the resource directory or the cache; the secret lies
// next to both directories, where no request may reach it.
struct Fixture {
    Fixture();
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    tarvine::AssetCache cache;
    tarvine::StaticSources sources;
    std::set<std::string, std::less<>> servable;
};

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

Fixture::Fixture() {
    std::string pattern = (fs::temp_directory_path() / "tarvine-fuzz-static-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr);
    root = pattern;

    const auto serve_from = [this](const fs::path& dir, const std::string& name) {
        const std::string bytes = "disk:" + name;
        write_file(dir / name, bytes);
        servable.insert(bytes);
    };
    const fs::path build = root / "out";
    const fs::path resources = root / "share";
    for (const char* name : {"index.html", "index.txt", "feeds.html", "feeds/__shell__.html",
                             "feeds/__shell__.txt", "_next/static/app.js", "a b/é.css"}) {
        serve_from(build, name);
    }
    serve_from(resources, "icons/tray.png");
    for (const char* name : {"cached.html", "settings/index.html", "settings/index.txt"}) {
        cache.emplace(name, std::string("cache:") + name);
        servable.insert(std::string("cache:") + name);
    }
    servable.insert("not found");
    for (const char* name : {"secret.html", "secret.txt", "out.html", "share.html"}) {
        write_file(root / name, "SECRET");
    }
    sources = {&cache, build, resources};
}

// Removed again when libFuzzer ends the run with exit().
const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

void check_decoding(std::string_view input) {
    const std::string bytes = tarvine::percent_decode_bytes(input);
    require(bytes.size() <= input.size());
    if (input.find('%') == std::string_view::npos) {
        require(bytes == input);
    }
    const std::string text = tarvine::percent_decode_path(input);
    require(tarvine::utf8_lossy(text) == text);

    // Every byte written as an escape comes back as itself.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const unsigned char c : input) {
        escaped += '%';
        escaped += kHex[c >> 4];
        escaped += kHex[c & 15];
    }
    require(tarvine::percent_decode_bytes(escaped) == input);
}

void check_resolution(std::string_view path, tarvine::Flight flight) {
    const tarvine::StaticResponse response =
        tarvine::handle_static(fixture().sources, path, flight);
    const std::string_view body = response.body.view();
    require(body.find("SECRET") == std::string_view::npos);
    switch (response.status) {
        case 301:
            require(flight == tarvine::Flight::No && path.ends_with(".txt"));
            require(response.location == path.substr(0, path.size() - 4));
            break;
        case 200:
        case 404:
            require(!response.content_type.empty());
            require(fixture().servable.contains(body));
            break;
        default:
            require(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the plain or the payload ("flight") request; the rest is the path.
    const auto flight = (data[0] & 1) != 0 ? tarvine::Flight::Yes : tarvine::Flight::No;
    const std::string_view path(reinterpret_cast<const char*>(data) + 1, size - 1);
    check_decoding(path);
    check_resolution(path, flight);
    return 0;
}
