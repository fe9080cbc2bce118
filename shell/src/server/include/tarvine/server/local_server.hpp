#pragma once

#include <chrono>

#include "tarvine/core/embedded_assets.hpp"
#include "tarvine/server/http_session.hpp"
#include "tarvine/util/result.hpp"
#include "tarvine/server/runtime.hpp"

namespace tarvine {

struct LocalServerOptions {
    // Counted for the start-up line; the bundle whose files the asset cache holds.
    const EmbeddedAssetStore* store = nullptr;
    StaticSources sources;
    RelayHandlers relays = unavailable_relays();
    // How long to wait after reclaiming the port before the second bind.
    std::chrono::milliseconds reclaim_delay{250};
};

// Binds 127.0.0.1:`port` on the runtime and starts serving there. Blocks the calling thread
// (which must not be one of the runtime's workers) until the listener is bound and the serving
// task started. When the first bind fails, earlier instances of this program holding the port
// are killed and the bind is tried once more. Returns the bound port (the one asked for, or the
// one the system chose for port 0), or the last bind error.
Result<unsigned short> start_local_server(Runtime& runtime, unsigned short port,
                                          LocalServerOptions options);

}  // namespace tarvine
