/* eslint-disable @next/next/no-img-element */

/** The application logo, light or dark with the theme. */
export function Logo({ size = 32, className = "" }: { size?: number; className?: string }) {
  return (
    <span className={`inline-block shrink-0 ${className}`} style={{ width: size, height: size }}>
      <img src="/assets/icons/light.png" alt="Tarvine" width={size} height={size} className="block dark:hidden" />
      <img src="/assets/icons/dark.png" alt="Tarvine" width={size} height={size} className="hidden dark:block" />
    </span>
  );
}
