import { alertsAcrossInstances } from "./alerts.js";
import type { ClusterCheck } from "./check.js";

/**
 * The checks `make test-cluster` runs against one cluster, in order. Checks of the job queue
 * (an OPML import surviving a killed instance, every feed fetched once per interval) join this
 * list; a check that kills an instance goes last.
 */
export const CHECKS: ClusterCheck[] = [alertsAcrossInstances];
