// The sidebar's public face: the tree for the full sidebar and the pinned
// feeds for the compact one. The frame receives both from the app layout.
export { SidebarTree, PinnedFeeds } from "./components/sidebar-tree";
