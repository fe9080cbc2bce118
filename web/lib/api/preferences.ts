"use client";

import useSWR from "swr";
import type { Preferences } from "../preferences";

export const PREFERENCES_KEY = "/user/preferences";

/** The preference record, read only while signed in, shared for 15 s between views. */
export function usePreferences(signedIn: boolean) {
  return useSWR<Partial<Preferences>>(signedIn ? PREFERENCES_KEY : null, { dedupingInterval: 15_000 });
}
