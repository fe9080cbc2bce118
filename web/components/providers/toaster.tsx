"use client";

import { useSyncExternalStore } from "react";
import { useTheme } from "@/lib/theme/theme";
import { loadedToastLibrary, onToastLibraryLoaded } from "@/lib/toast";

/**
 * Where toasts are drawn. Nothing is rendered (or downloaded) until the first
 * toast loads the library; the toaster then shows that toast and every later one.
 */
export function AppToaster() {
  const { resolvedTheme } = useTheme();
  const library = useSyncExternalStore(onToastLibraryLoaded, loadedToastLibrary, () => null);
  if (!library) return null;
  const { Toaster } = library;
  return <Toaster theme={resolvedTheme} position="bottom-right" richColors closeButton />;
}
