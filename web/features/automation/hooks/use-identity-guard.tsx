"use client";

// Runs a sensitive action only after the user has confirmed who they are.

import { useRef, useState } from "react";
import { IdentityDialog } from "@/features/auth";

export function useIdentityGuard() {
  const [open, setOpen] = useState(false);
  const [description, setDescription] = useState<string | undefined>(undefined);
  const pending = useRef<(() => void) | null>(null);
  const guard = (action: () => void, why?: string) => {
    pending.current = action;
    setDescription(why);
    setOpen(true);
  };
  const dialog = (
    <IdentityDialog
      open={open}
      description={description}
      onOpenChange={setOpen}
      onVerified={() => {
        const action = pending.current;
        pending.current = null;
        action?.();
      }}
    />
  );
  return { guard, dialog };
}
