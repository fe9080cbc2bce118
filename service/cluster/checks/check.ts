import type { Cluster } from "../cluster.js";

export interface ClusterCheck {
  name: string;
  /** Throws when the cluster does not behave; may stop instances (checks run in the listed order). */
  run(cluster: Cluster, log: (line: string) => void): Promise<void>;
}
