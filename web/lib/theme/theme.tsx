"use client";

// The theme provider: the chosen word ("light", "dark", "system") lives in
// localStorage "theme" (the start-up script reads it before first paint);
// "system" follows the colour-scheme media query. The resolved value goes to
// the document element and, inside the shell, to the window colour.

import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { updateWindowColor, type ThemeWord } from "../shell/commands";

export const THEME_STORAGE_KEY = "theme";

export function parseTheme(value: string | null | undefined): ThemeWord {
  return value === "light" || value === "dark" ? value : "system";
}

export function resolveTheme(theme: ThemeWord, systemDark: boolean): "light" | "dark" {
  if (theme === "system") return systemDark ? "dark" : "light";
  return theme;
}

const DARK_QUERY = "(prefers-color-scheme: dark)";

function subscribeSystem(callback: () => void) {
  const query = window.matchMedia(DARK_QUERY);
  query.addEventListener("change", callback);
  return () => query.removeEventListener("change", callback);
}

interface ThemeContextValue {
  theme: ThemeWord;
  resolvedTheme: "light" | "dark";
  setTheme(theme: ThemeWord): void;
}

const ThemeContext = createContext<ThemeContextValue>({
  theme: "system",
  resolvedTheme: "light",
  setTheme: () => undefined,
});

function readStoredTheme(): ThemeWord {
  try {
    return parseTheme(localStorage.getItem(THEME_STORAGE_KEY));
  } catch {
    return "system";
  }
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  // Read at once in the browser: the start-up script has already applied the
  // stored theme and the first effect must not flip it back.
  const [theme, setThemeState] = useState<ThemeWord>(() =>
    typeof window === "undefined" ? "system" : readStoredTheme(),
  );
  const lastSent = useRef<string | null>(null);

  const systemDark = useSyncExternalStore(
    subscribeSystem,
    () => window.matchMedia(DARK_QUERY).matches,
    () => false,
  );
  const resolvedTheme = resolveTheme(theme, systemDark);

  useEffect(() => {
    // Resolved here from the live query: during hydration the hook above
    // still reports the server's answer.
    const resolved = resolveTheme(theme, window.matchMedia(DARK_QUERY).matches);
    const root = document.documentElement;
    root.classList.remove(resolved === "dark" ? "light" : "dark");
    root.classList.add(resolved);
    root.style.colorScheme = resolved;
    if (lastSent.current !== resolved) {
      lastSent.current = resolved;
      void updateWindowColor(resolved);
    }
  }, [theme, systemDark]);

  // Another document of the same origin changed the theme.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === THEME_STORAGE_KEY) setThemeState(parseTheme(event.newValue));
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);

  const setTheme = useCallback((next: ThemeWord) => {
    setThemeState(next);
    try {
      localStorage.setItem(THEME_STORAGE_KEY, next);
    } catch {
      // Storage may be unavailable; the theme still applies to this document.
    }
  }, []);

  const value = useMemo(() => ({ theme, resolvedTheme, setTheme }), [theme, resolvedTheme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme() {
  return useContext(ThemeContext);
}
