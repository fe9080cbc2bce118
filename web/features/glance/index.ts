// The start screen's stories and briefing, for the start route.

export { GlanceScreen } from "./components/glance-screen";
