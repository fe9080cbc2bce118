// The sidebar's public face: the tree for the full sidebar and the pinned
// feeds for the compact one. The frame receives both from the app layout.
export { SidebarTree, PinnedFeeds } from "./components/sidebar-tree";
// A show's page offers the same alerts and mark-all changes as its row.
export { markAllRead, markAllUnread, toggleAlerts } from "./api/actions";
// The folder rules the organization tables share with the tree.
export { moveTargets } from "./lib/scope";
export { MAX_FOLDER_DEPTH, compareFolders } from "./lib/tree";
