import type { InputHTMLAttributes } from "react";
import { clsx } from "clsx";

export function TextField({
  label,
  className,
  id,
  ...props
}: InputHTMLAttributes<HTMLInputElement> & { label: string }) {
  const fieldId = id ?? props.name;
  return (
    <label htmlFor={fieldId} className="block text-sm">
      <span className="mb-1 block font-medium text-ink">{label}</span>
      <input
        id={fieldId}
        {...props}
        className={clsx(
          "block w-full rounded-lg border border-line bg-raised px-3 py-2 text-ink placeholder:text-muted focus:border-accent focus:outline-none",
          className,
        )}
      />
    </label>
  );
}
