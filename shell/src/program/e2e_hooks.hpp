#pragma once

namespace tarvine {

struct Program;

// Test-only control of a running program, compiled into the tarvine-e2e executable alone: a
// session-bus object "io.tarvine.app.E2E" at "/io/tarvine/app/E2E" through which the
// end-to-end script evaluates script in the page, presses the window's close button, chooses
// tray menu items and reads the window's visibility, the badge label, the address shown and the
// web view's background colour.
void install_e2e_hooks(Program& program);

}  // namespace tarvine
