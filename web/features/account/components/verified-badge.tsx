import { clsx } from "clsx";

export function VerifiedBadge({ verified }: { verified: boolean }) {
  return (
    <span
      className={clsx(
        "rounded-full px-2 py-0.5 text-xs font-medium",
        verified ? "bg-accent/15 text-accent" : "bg-danger/15 text-danger",
      )}
    >
      {verified ? "Verified" : "Unverified"}
    </span>
  );
}
