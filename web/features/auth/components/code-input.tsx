"use client";

/** A one-time code field: digits only, six by default. */
export function CodeInput({
  value,
  onChange,
  length = 6,
  label = "Code",
  digitsOnly = true,
  autoFocus = true,
}: {
  value: string;
  onChange(value: string): void;
  length?: number | null;
  label?: string;
  digitsOnly?: boolean;
  autoFocus?: boolean;
}) {
  return (
    <label className="block text-sm">
      <span className="mb-1 block font-medium text-ink">{label}</span>
      <input
        name="code"
        inputMode={digitsOnly ? "numeric" : "text"}
        autoComplete="one-time-code"
        autoFocus={autoFocus}
        maxLength={length ?? undefined}
        value={value}
        onChange={(event) => {
          const next = digitsOnly ? event.target.value.replace(/\D/g, "") : event.target.value.trim();
          onChange(length ? next.slice(0, length) : next);
        }}
        className="block w-full rounded-lg border border-line bg-raised px-3 py-2 text-center font-mono text-lg tracking-[0.4em] text-ink focus:border-accent focus:outline-none"
      />
    </label>
  );
}
