"use client";

// "Rewind 15s" and "Skip 30s": the player's and the reader's episode block's
// skip buttons. The caller gives the look and what a skip does.

import { FastForward, Rewind } from "lucide-react";
import { SKIP_BACK_SECONDS, SKIP_FORWARD_SECONDS } from "@/lib/skip";

const SKIPS = {
  back: { label: `Rewind ${SKIP_BACK_SECONDS}s`, Icon: Rewind, seconds: -SKIP_BACK_SECONDS },
  forward: { label: `Skip ${SKIP_FORWARD_SECONDS}s`, Icon: FastForward, seconds: SKIP_FORWARD_SECONDS },
};

export function SkipButton({
  direction,
  onSkip,
  disabled,
  className,
  iconClassName,
}: {
  direction: "back" | "forward";
  /** Moves the playback by the seconds given: negative is back. */
  onSkip(seconds: number): void;
  disabled: boolean;
  className: string;
  iconClassName: string;
}) {
  const { label, Icon, seconds } = SKIPS[direction];
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={() => onSkip(seconds)}
      className={className}
    >
      <Icon className={iconClassName} aria-hidden />
    </button>
  );
}
