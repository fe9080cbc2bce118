"use client";

// The two gates at the top of the page: the shell's stored token is read
// before anything renders (inside the shell), and nothing below renders
// until the authentication client has settled its first session query.

import { useEffect, useState, type ReactNode } from "react";
import { isInShell } from "@/lib/shell/bridge";
import { getSessionToken } from "@/lib/shell/commands";
import { setTokenCache } from "@/lib/auth/token";
import { useSession } from "@/lib/auth/session";

export function TokenGate({ children }: { children: ReactNode }) {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let cancelled = false;
    if (!isInShell()) {
      setReady(true);
      return;
    }
    getSessionToken().then((token) => {
      setTokenCache(token);
      if (!cancelled) setReady(true);
    });
    return () => {
      cancelled = true;
    };
  }, []);
  return ready ? children : null;
}

export function SessionGate({ children }: { children: ReactNode }) {
  const { isPending } = useSession();
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    if (!isPending) setSettled(true);
  }, [isPending]);
  // Once settled, a later re-query (every 45 s) never hides the page again.
  return settled || !isPending ? children : null;
}
