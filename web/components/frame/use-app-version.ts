"use client";

import { useEffect, useState } from "react";
import { appVersion, isInShell } from "@/lib/shell/bridge";

export const BUILT_VERSION = "0.17.1";

/** The version for the menu: the shell's own inside it ("..." while asked), else the built one. */
export function useAppVersion(): string {
  const [version, setVersion] = useState(() => (isInShell() ? "..." : BUILT_VERSION));
  useEffect(() => {
    if (!isInShell()) return;
    let cancelled = false;
    appVersion()
      .then((v) => !cancelled && setVersion(v))
      .catch(() => !cancelled && setVersion(BUILT_VERSION));
    return () => {
      cancelled = true;
    };
  }, []);
  return version;
}
