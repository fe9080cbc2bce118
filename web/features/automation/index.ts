// The automation screens: webhooks with their event logs, read-later
// integrations, personal API keys, the tab bar they share with saved
// searches, and the reader's "Send to" entry.

export { AutomationFrame, AutomationIndex } from "./components/automation-frame";
export { WebhooksScreen } from "./components/webhooks-screen";
export { WebhookDetailScreen } from "./components/webhook-detail-screen";
export { IntegrationsScreen } from "./components/integrations-screen";
export { ApiKeysScreen } from "./components/api-keys-screen";
export { useReadLaterMenu, type ReadLaterMenuSlot } from "./components/read-later-menu";
