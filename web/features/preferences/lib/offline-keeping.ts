// This computer's settings for reading offline: what the shell downloads
// ahead of time and how much room its store may take. They belong to this
// computer, not to the account, so they live in the shell and apply at once
// rather than with the account's "Save Preferences".

import type { OfflineKeeping } from "@/lib/shell/commands";

export type KeepChoice = OfflineKeeping["keep"];

export const KEEP_CHOICES: { value: KeepChoice; label: string }[] = [
  { value: "none", label: "None" },
  { value: "saved", label: "Saved" },
  { value: "saved_and_unread", label: "Saved + 50 Unread per Feed" },
];

/** The limits offered, in MiB. */
export const LIMIT_CHOICES_MIB = [256, 512, 1024, 2048, 5120, 10240] as const;

/**
 * A size for a label, in the binary units the limit is set in. Digits are
 * written without grouping or a locale's decimal mark, so the label reads
 * the same whatever the user's locale.
 */
export function formatSize(bytes: number): string {
  const units = ["B", "KiB", "MiB", "GiB", "TiB"];
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || value >= 10 || Number.isInteger(value) ? 0 : 1;
  return `${value.toFixed(digits)} ${units[unit]}`;
}

/** The limit choices, with the present limit among them when it is none of the offered ones. */
export function limitChoices(currentMib: number | undefined): { value: number; label: string }[] {
  const values: number[] = [...LIMIT_CHOICES_MIB];
  if (currentMib !== undefined && !values.includes(currentMib)) {
    values.push(currentMib);
    values.sort((a, b) => a - b);
  }
  return values.map((mib) => ({ value: mib, label: formatSize(mib * 1024 * 1024) }));
}
