// The small rules of the import and export screens: which files are taken,
// what a job's status reads as, how counts are worded.

export type ImportStatus = "pending" | "processing" | "completed" | "completed_with_errors" | "failed" | "rolled_back";

const TERMINAL = new Set<string>(["completed", "completed_with_errors", "failed", "rolled_back"]);

export function isTerminal(status: string | null | undefined): boolean {
  return !!status && TERMINAL.has(status);
}

/** A job page asks again every 5 s while the job may still change, and never once it cannot. */
export function jobRefreshInterval(job: { status: string } | undefined): number {
  return job && isTerminal(job.status) ? 0 : 5000;
}

/** Only OPML and XML files are sent to the service, by their name's ending in any case. */
export function isOpmlFileName(name: string): boolean {
  return /\.(opml|xml)$/i.test(name);
}

const STATUS_LABELS: Record<string, string> = {
  completed: "Completed",
  completed_with_errors: "Partial",
  failed: "Failed",
  rolled_back: "Rolled Back",
  processing: "Processing",
  pending: "Pending",
};

export function statusLabel(status: string | null | undefined): string {
  return (status && STATUS_LABELS[status]) || "Unknown";
}

/** "<n> <word>" with the word in the plural for any count but one. */
export function counted(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** A feed's address as the failed feeds table shows it: no scheme, no trailing slashes. */
export function displayAddress(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").replace(/\/+$/, "");
}

/** The letter that stands for a feed without an icon. */
export function feedLetter(title: string | null | undefined): string {
  const first = Array.from((title ?? "").trim())[0];
  return first ? first.toLocaleUpperCase("en-US") : "U";
}
