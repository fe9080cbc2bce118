// The rows the Preferences screen is made of: a titled section, a row with a
// label, a hint and its control (a placeholder while the values load), and a
// segmented choice.

import type { ReactNode } from "react";
import { clsx } from "clsx";

export type Choice<T> = { value: T; label: string };

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mb-8">
      <h2 className="mb-2 text-xs font-semibold uppercase tracking-wide text-muted">{title}</h2>
      <div className="divide-y divide-line rounded-xl border border-line bg-raised">{children}</div>
    </section>
  );
}

export function Row({
  label,
  hint,
  loading,
  children,
}: {
  label: string;
  hint?: string;
  loading: boolean;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 px-4 py-3">
      <div className="min-w-0">
        <div className="text-sm font-medium text-ink">{label}</div>
        {hint && <div className="text-xs text-muted">{hint}</div>}
      </div>
      {loading ? <div aria-hidden className="h-8 w-40 animate-pulse rounded-lg bg-surface" /> : children}
    </div>
  );
}

export function Segmented<T extends string | number>({
  label,
  value,
  choices,
  onChange,
  fontFor,
}: {
  label: string;
  value: T;
  choices: Choice<T>[];
  onChange(value: T): void;
  fontFor?: (value: T) => string;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="flex flex-wrap gap-1 rounded-lg bg-surface p-1">
      {choices.map((choice) => (
        <button
          key={String(choice.value)}
          type="button"
          role="radio"
          aria-checked={choice.value === value}
          onClick={() => onChange(choice.value)}
          style={fontFor ? { fontFamily: fontFor(choice.value) } : undefined}
          className={clsx(
            "rounded-md px-3 py-1 text-sm transition-colors",
            choice.value === value ? "bg-raised font-medium text-ink shadow-sm" : "text-muted hover:text-ink",
          )}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}
