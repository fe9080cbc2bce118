"use client";

// The preference record's theme, applied once the record arrives. Until then
// the local mirror (localStorage "theme", applied by the start-up script
// before the first paint) holds, so a record that agrees with it changes
// nothing on screen; one that disagrees (the theme was changed on another
// device) replaces the mirror and the shell's stored theme.

import { useEffect, useRef } from "react";
import { setThemePreference, type ThemeWord } from "../shell/commands";
import { useTheme } from "./theme";

/** The theme to switch to for the record's value, or null when the record says nothing new. */
export function themeFromRecord(recordTheme: unknown, current: ThemeWord): ThemeWord | null {
  if (recordTheme !== "light" && recordTheme !== "dark" && recordTheme !== "system") return null;
  return recordTheme === current ? null : recordTheme;
}

export function useRecordTheme(recordTheme: unknown): void {
  const { theme, setTheme } = useTheme();
  const current = useRef(theme);
  current.current = theme;
  // Acts when the record's value changes, not when the page's theme does: a theme another
  // window of the program just saved must not be turned back by this window's older record.
  useEffect(() => {
    const next = themeFromRecord(recordTheme, current.current);
    if (!next) return;
    setTheme(next);
    void setThemePreference(next);
  }, [recordTheme, setTheme]);
}
