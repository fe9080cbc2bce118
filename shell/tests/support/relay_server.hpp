#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "support/fixture_bundle.hpp"
#include "tarvine/image_relays/relays.hpp"
#include "tarvine/server/local_server.hpp"
#include "tarvine/server/runtime.hpp"

namespace tarvine::test {

// The local server on a free port, serving the fixture bundle and relaying with `options`, its
// start-up line kept off the test's output. Answers the port, or 0 when the server did not start
// (the test has failed then).
inline unsigned short start_relay_server(Runtime& runtime, RelayOptions options) {
    LocalServerOptions server;
    server.store = &bundles::test_bundle();
    server.sources = fixture_sources();
    server.relays = make_relay_handlers(runtime, std::move(options));
    testing::internal::CaptureStderr();
    auto bound = start_local_server(runtime, 0, std::move(server));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bound.ok());
    return bound.ok() ? bound.value() : 0;
}

}  // namespace tarvine::test
