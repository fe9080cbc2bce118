#pragma once

namespace tarvine {

// Initialises GTK; false when there is no display to open. Call it before any other thread
// starts: it sets environment variables for GTK and WebKit first.
bool init_windowing();

}  // namespace tarvine
