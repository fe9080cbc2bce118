// The command palette and the frame's shortcuts, mounted once by the app layout.

export { CommandPalette } from "./components/command-palette";
