// Subscription-list import and export: the account settings' rows, the import
// history and one import's screen, and the upload for other screens' shortcuts.

export { OpmlSettings } from "./components/opml-settings";
export { ImportOpmlButton } from "./components/import-opml";
export { WelcomeOpmlImport } from "./components/welcome-import";
export { ExportOpmlButton } from "./components/export-opml";
export { ImportHistory } from "./components/import-history";
export { ImportJobScreen } from "./components/import-job";
export { uploadOpml } from "./api/opml";
export { isOpmlFileName } from "./lib/rules";
