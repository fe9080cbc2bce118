"use client";

import { useCallback, useState } from "react";
import type { IdentityAnswer } from "@/features/auth";
import { lazyWhenOpen } from "@/components/ui/lazy-when-open";

// The check loads with the first sensitive action, not with the account screen.
const IdentityDialog = lazyWhenOpen(() => import("@/features/auth").then((auth) => auth.IdentityDialog));

export type RunVerified = (action: (answer: IdentityAnswer) => void, options?: { requirePassword?: boolean }) => void;

interface Pending {
  action: (answer: IdentityAnswer) => void;
  requirePassword: boolean;
}

/**
 * Runs an action only after the identity check succeeds. `requirePassword`
 * asks for the password whenever the account has one, for calls that take it
 * again (an authenticator code cannot stand in for it there).
 */
export function useVerifiedAction() {
  const [pending, setPending] = useState<Pending | null>(null);

  const runVerified: RunVerified = useCallback((action, options = {}) => {
    setPending({ action, requirePassword: options.requirePassword ?? false });
  }, []);

  const dialog = (
    <IdentityDialog
      open={pending !== null}
      onOpenChange={(open) => {
        if (!open) setPending(null);
      }}
      requirePassword={pending?.requirePassword ?? false}
      onVerified={(answer) => {
        const action = pending?.action;
        setPending(null);
        action?.(answer);
      }}
    />
  );

  return { runVerified, dialog };
}
