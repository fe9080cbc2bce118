import type { Cluster } from "../cluster.js";
import type { FeedFarm } from "../feed-farm.js";

export interface ClusterCheck {
  name: string;
  /** Environment the check needs on every instance (the cluster is started once for all checks). */
  env?: Record<string, string>;
  /**
   * Throws when the cluster does not behave; may stop instances (checks run in the listed order).
   * `farm` serves the feeds the instances may fetch, one set of paths per check.
   */
  run(cluster: Cluster, log: (line: string) => void, farm: FeedFarm): Promise<void>;
}
