#pragma once

namespace tarvine {

// The desktop program: initialises the windowing layer, hands over to a running instance or
// becomes the instance, creates the window `main`, runs the set-up step and then the event loop
// until the user quits. Returns (with a non-zero code) only when start-up fails; every other
// way out ends the process from inside.
int run();

}  // namespace tarvine
