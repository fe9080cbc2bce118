// tarvine-serve: the desktop program's loopback server without a window. It fills the asset
// cache from the embedded web bundle and serves it exactly as `tarvine` does, for benchmarks and
// for developing the pages in a browser.
//
//   tarvine-serve [port]     (default 39871)
#include <csignal>
#include <cstdlib>
#include <string>

#include "tarvine/util/build_config.hpp"
#include "tarvine/core/asset_cache.hpp"
#include "tarvine/server/local_server.hpp"
#include "tarvine/image_relays/relays.hpp"
#include "tarvine/util/diagnostics.hpp"

int main(int argc, char** argv) {
    unsigned long port = tarvine::build_config::LOCAL_SERVER_PORT;
    if (argc > 2 || (argc == 2 && (port = std::strtoul(argv[1], nullptr, 10)) > 65535)) {
        tarvine::log_error(tarvine::LogModule::app, "usage: tarvine-serve [port]");
        return 2;
    }

    // Block the stop signals before any thread starts, so only the main thread receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const auto& store = tarvine::bundles::web_bundle();
    tarvine::fill_asset_cache(store);

    tarvine::Runtime runtime;
    tarvine::LocalServerOptions options;
    options.store = &store;
    options.sources = tarvine::default_static_sources();
    options.relays = tarvine::make_relay_handlers(runtime);
    auto bound =
        tarvine::start_local_server(runtime, static_cast<unsigned short>(port), std::move(options));
    if (!bound) {
        tarvine::log_error(tarvine::LogModule::app, "tarvine-serve: " + bound.error());
        return 1;
    }
    int signal = 0;
    sigwait(&stop_signals, &signal);
    return 0;
}
