#pragma once

namespace tarvine {

// Initialises GTK; false when there is no display to open.
bool init_windowing();

}  // namespace tarvine
