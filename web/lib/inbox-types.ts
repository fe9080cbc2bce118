/** The source types the inbox can be limited to; any other value is replaced by /inbox. */
export const INBOX_TYPES = ["web", "social", "newsletter"] as const;
