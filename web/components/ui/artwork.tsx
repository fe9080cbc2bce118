import type { ReactNode } from "react";
import { clsx } from "clsx";
import { imageRelayUrl } from "@/lib/image-relay";

/**
 * A show's or an episode's picture, always through the image relay; a quiet
 * placeholder box (with an optional icon) when there is none. `className`
 * gives the size and shape of both, so the layout never moves.
 */
export function Artwork({
  address,
  size,
  className,
  placeholder,
}: {
  address: string | null | undefined;
  /** The intrinsic size in CSS pixels, for the image's width and height attributes. */
  size: number;
  className: string;
  placeholder?: ReactNode;
}) {
  const relayed = imageRelayUrl(address ?? null);
  if (!relayed) {
    return (
      <div className={clsx("flex items-center justify-center bg-surface", className)} aria-hidden>
        {placeholder}
      </div>
    );
  }
  // eslint-disable-next-line @next/next/no-img-element -- relayed bytes, no optimiser in a static export
  return <img src={relayed} alt="" width={size} height={size} className={clsx("object-cover", className)} />;
}
