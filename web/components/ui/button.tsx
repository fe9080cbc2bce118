import type { ButtonHTMLAttributes } from "react";
import { clsx } from "clsx";

type Variant = "primary" | "secondary" | "ghost" | "link";

// Padding lives with each variant: a link button sits flush with the text
// around it, and two padding classes on one element would be decided by the
// style sheet's order rather than by the variant.
const VARIANTS: Record<Variant, string> = {
  primary: "px-4 py-2 bg-accent text-accent-ink hover:opacity-90 disabled:opacity-50",
  secondary: "px-4 py-2 border border-line bg-raised text-ink hover:bg-surface disabled:opacity-50",
  ghost: "px-4 py-2 text-ink hover:bg-surface disabled:opacity-50",
  link: "py-2 text-accent underline-offset-4 hover:underline disabled:opacity-50",
};

/** A button's look, for a link that leads where a button would act. */
export function buttonClass(variant: Variant = "primary", className?: string): string {
  return clsx(
    "inline-flex items-center justify-center gap-2 rounded-lg text-sm font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent disabled:cursor-not-allowed",
    VARIANTS[variant],
    className,
  );
}

export function Button({
  variant = "primary",
  className,
  ...props
}: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: Variant }) {
  return <button type="button" {...props} className={buttonClass(variant, className)} />;
}
