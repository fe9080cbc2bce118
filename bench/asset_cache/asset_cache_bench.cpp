// Start-up cost of filling the asset cache from the embedded web bundle: the wall time of
// build_asset_cache (best and median of several runs) and the bytes the cache holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tarvine/core/asset_cache.hpp"

int main() {
    const auto& store = tarvine::bundles::web_bundle();
    std::size_t stored = 0;
    for (const auto& entry : store.entries()) {
        stored += entry.compressed_size;
    }

    std::vector<double> millis;
    std::size_t held = 0;
    std::size_t files = 0;
    for (int run = 0; run < 15; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const tarvine::AssetCache cache = tarvine::build_asset_cache(store);
        const auto end = std::chrono::steady_clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        held = 0;
        for (const auto& [name, bytes] : cache) {
            held += name.size() + bytes.size();
        }
        files = cache.size();
    }
    std::sort(millis.begin(), millis.end());
    std::printf("fill_asset_cache: %zu files, %zu bytes stored (Brotli), %zu bytes held\n", files,
                stored, held);
    std::printf("fill_asset_cache: best %.2f ms, median %.2f ms (goal: under 50 ms for 10 MB; "
                "scaled to 10 MB: %.2f ms)\n",
                millis.front(), millis[millis.size() / 2],
                millis[millis.size() / 2] * 10.0e6 / static_cast<double>(std::max<std::size_t>(held, 1)));
    return 0;
}
