// Discover and subscribe: the /discover screen, the welcome screen of an empty
// library, and the listener that opens Discover from anywhere.

export { DiscoverScreen } from "./components/discover-screen";
export { WelcomeScreen } from "./components/welcome-screen";
export { OpenDiscoverListener, OPEN_DISCOVER_EVENT } from "./components/open-discover-listener";
