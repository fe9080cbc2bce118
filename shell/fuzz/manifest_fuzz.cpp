// Fuzz target for what the update server hands the program: the manifest's JSON, its semantic
// versions and publication dates, and the choice of the entry to install. Built with libFuzzer by
// the fuzz preset (fuzz/update.cmake).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarvine/update/manifest.hpp"
#include "tarvine/update/semver.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check_version(std::string_view text) {
    const auto version = tarvine::SemanticVersion::parse(text);
    if (!version) {
        return;
    }
    // Precedence is a total order: every version equals itself.
    require(tarvine::compare(*version, *version) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_version(input);
    (void)tarvine::is_rfc3339(input);

    const auto manifest = tarvine::parse_manifest(input);
    if (!manifest) {
        require(!manifest.error().empty());
        return 0;
    }
    const tarvine::UpdateManifest& parsed = manifest.value();
    // What was accepted is what a second reading of its parts accepts.
    const auto version = tarvine::SemanticVersion::parse(parsed.version_text);
    require(version.has_value() && tarvine::compare(*version, parsed.version) == 0);
    if (parsed.pub_date) {
        require(tarvine::is_rfc3339(*parsed.pub_date));
    }
    const auto current = tarvine::SemanticVersion::parse("0.17.1");
    for (const auto type : {tarvine::PackageType::AppImage, tarvine::PackageType::Deb,
                            tarvine::PackageType::Rpm, tarvine::PackageType::None}) {
        const auto pending = tarvine::pending_update(parsed, *current, type);
        if (pending.ok() && pending.value()) {
            // Only a newer version is ever offered, and the offer names it.
            require(tarvine::compare(parsed.version, *current) > 0);
            require(pending.value()->version == parsed.version_text);
        }
    }
    return 0;
}
