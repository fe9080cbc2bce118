#pragma once

#include <functional>

namespace tarvine {

// Runs `task` on the main thread's GLib loop, later, in the order posted. Safe from any thread.
void post_to_main(std::function<void()> task);

}  // namespace tarvine
