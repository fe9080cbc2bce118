import type { ReactNode } from "react";

/** A titled group of rows on the account screen. */
export function SettingsCard({ title, id, children }: { title: string; id: string; children: ReactNode }) {
  return (
    <section aria-labelledby={id} className="mb-8">
      <h2 id={id} className="mb-2 text-xs font-semibold uppercase tracking-wide text-muted">
        {title}
      </h2>
      <div className="divide-y divide-line rounded-xl border border-line bg-raised">{children}</div>
    </section>
  );
}

/** One setting: what it is on the left, its value and actions on the right. */
export function SettingRow({
  label,
  hint,
  children,
  icon,
}: {
  label: ReactNode;
  hint?: ReactNode;
  children?: ReactNode;
  icon?: ReactNode;
}) {
  return (
    <div className="flex flex-wrap items-center gap-3 px-4 py-3">
      {icon}
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium text-ink">{label}</div>
        {hint && <div className="text-xs text-muted">{hint}</div>}
      </div>
      {children && <div className="flex flex-wrap items-center gap-2">{children}</div>}
    </div>
  );
}

/** A row's stand-in while its data loads, as tall as the row it becomes. */
export function RowPlaceholder() {
  return (
    <div aria-hidden className="flex items-center gap-3 px-4 py-3">
      <div className="h-9 flex-1 animate-pulse rounded-lg bg-surface" />
    </div>
  );
}
