"use client";

// The parts of a multi-picker (the filter dialog's folder, feed and tag
// pickers; the reader's tag dialog): the chosen entries as removable chips,
// the search field, and the offered entries as buttons. Each screen decides
// what it searches and what choosing does.

import { useEffect, useState, type InputHTMLAttributes, type ReactNode } from "react";
import { clsx } from "clsx";
import { X } from "lucide-react";

export interface PickerOption {
  value: string;
  label: string;
}

/** The text once typing has paused for `delay` ms: what a search is asked with. */
export function useSettled(text: string, delay: number): string {
  const [settled, setSettled] = useState(text);
  useEffect(() => {
    const timer = window.setTimeout(() => setSettled(text), delay);
    return () => window.clearTimeout(timer);
  }, [text, delay]);
  return settled;
}

/** The chosen entries, each with a "Remove <label>" button. Nothing while none is chosen. */
export function ChosenChips({
  label,
  options,
  onRemove,
}: {
  /** The list's accessible name. */
  label: string;
  options: PickerOption[];
  onRemove(option: PickerOption): void;
}) {
  if (options.length === 0) return null;
  return (
    <ul className="mb-1.5 flex flex-wrap gap-1.5" aria-label={label}>
      {options.map((option) => (
        <li
          key={option.value}
          className="inline-flex items-center gap-1 rounded-full bg-accent/12 py-0.5 pl-2.5 pr-1 text-xs text-ink"
        >
          {option.label}
          <button
            type="button"
            aria-label={`Remove ${option.label}`}
            onClick={() => onRemove(option)}
            className="rounded-full p-0.5 hover:bg-accent/20 focus-visible:outline-2 focus-visible:outline-accent"
          >
            <X className="size-3" aria-hidden />
          </button>
        </li>
      ))}
    </ul>
  );
}

/** The picker's search field. */
export function PickerSearch({ className, ...props }: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <input
      type="search"
      {...props}
      className={clsx(
        "block w-full rounded-lg border border-line bg-raised px-3 py-1.5 text-sm text-ink placeholder:text-muted focus:border-accent focus:outline-none",
        className,
      )}
    />
  );
}

/** An offered entry (or "Create …"): choosing it is pressing the button. */
export function PickerChoice({ onChoose, children }: { onChoose(): void; children: ReactNode }) {
  return (
    <li>
      <button
        type="button"
        onClick={onChoose}
        className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm text-ink hover:bg-surface focus-visible:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
      >
        {children}
      </button>
    </li>
  );
}

/** A line in the offered list that is not a choice ("Loading tags...", "No tags found"). */
export function PickerNote({ children }: { children: ReactNode }) {
  return <li className="px-2 py-1.5 text-sm text-muted">{children}</li>;
}
