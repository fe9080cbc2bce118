#pragma once

#include "tarvine/core/asset_cache.hpp"
#include "tarvine/core/embedded_assets.hpp"
#include "tarvine/core/static_handler.hpp"

namespace tarvine::bundles {
// tests/fixtures/bundle, packed at build time like the real web bundle.
const EmbeddedAssetStore& test_bundle();
}  // namespace tarvine::bundles

namespace tarvine::test {

// The fixture bundle decompressed once, for the life of the test program.
inline const AssetCache& fixture_cache() {
    static const AssetCache cache = build_asset_cache(bundles::test_bundle());
    return cache;
}

// Serves the fixture bundle from memory only, as an installed program does.
inline StaticSources fixture_sources() {
    return StaticSources{&fixture_cache(), {}, std::nullopt};
}

}  // namespace tarvine::test
