#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarvine/app/app_context.hpp"
#include "tarvine/command_table/command_table.hpp"
#include "tarvine/app/deep_links.hpp"
#include "tarvine/app/navigation_guard.hpp"
#include "tarvine/app/page_dispatch.hpp"
#include "tarvine/app/window_state.hpp"
#include "tarvine/platform/desktop_theme.hpp"
#include "tarvine/platform/main_window.hpp"
#include "tarvine/platform/page_bridge.hpp"
#include "tarvine/platform/tray.hpp"
#include "tarvine/server/runtime.hpp"

namespace tarvine {

// The process-wide state of the desktop program. Created once at start-up and never destroyed:
// the process ends without tearing anything down.
struct Program {
    std::vector<std::string> argv;
    std::unique_ptr<Runtime> runtime;
    AppContext context;
    DesktopColorScheme desktop;
    DeepLinks links;
    NavigationHosts hosts;
    CommandTable commands;
    CommandTable facilities;
    std::unique_ptr<PageDispatch> dispatch;
    std::unique_ptr<PageBridge> bridge;
    std::optional<WindowGeometry> saved_geometry;
    // The shell's notification permission for a document's address.
    std::function<bool(std::string_view address)> notifications_allowed;
    std::unique_ptr<MainWindow> window;  // the window `main`
    std::unique_ptr<Tray> tray;          // the tray slot
};

}  // namespace tarvine
