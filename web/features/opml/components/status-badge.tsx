import { clsx } from "clsx";
import { statusLabel } from "../lib/rules";

const TONES: Record<string, string> = {
  completed: "bg-accent/15",
  completed_with_errors: "bg-amber-400/20",
  failed: "bg-danger/15",
};

export function StatusBadge({ status }: { status: string | null | undefined }) {
  return (
    <span
      className={clsx(
        "inline-block rounded-full px-2.5 py-0.5 text-xs font-medium text-ink",
        (status && TONES[status]) || "bg-surface",
      )}
    >
      {statusLabel(status)}
    </span>
  );
}
