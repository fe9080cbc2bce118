// Discover and subscribe: the /discover screen and the welcome screen of an
// empty library.

export { DiscoverScreen } from "./components/discover-screen";
export { WelcomeScreen } from "./components/welcome-screen";
