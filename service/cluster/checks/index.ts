import { alertsAcrossInstances } from "./alerts.js";
import type { ClusterCheck } from "./check.js";
import { importSurvivesKilledInstance } from "./import-takeover.js";
import { everyFeedOncePerInterval } from "./refresh-once.js";

/** The checks `make test-cluster` runs against one cluster, in order; the one that kills an instance goes last. */
export const CHECKS: ClusterCheck[] = [alertsAcrossInstances, everyFeedOncePerInterval, importSurvivesKilledInstance];
