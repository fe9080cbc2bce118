import type { SubscriptionRecord } from "../../../contract/subscription-record.js";

/** Whether a subscription is of the asked kind; "feed" covers every kind but podcasts and newsletters, no kind covers all. */
export function matchesSourceType(s: Pick<SubscriptionRecord, "source_type">, type?: string) {
  if (!type) return true;
  if (type === "feed") return s.source_type !== "podcast" && s.source_type !== "newsletter";
  return s.source_type === type;
}
