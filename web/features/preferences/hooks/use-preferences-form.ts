"use client";

// The preferences screen's working copy: the stored record laid over the
// defaults, the user's edits to it, and saving them (the theme applied first).

import { useEffect, useRef, useState } from "react";
import { useSWRConfig } from "swr";
import { toast } from "@/lib/toast";
import { api } from "@/lib/api/client";
import { useSession } from "@/lib/auth/session";
import { useTheme } from "@/lib/theme/theme";
import { setThemePreference } from "@/lib/shell/commands";
import { PREFERENCES_KEY, usePreferences } from "@/lib/api/preferences";
import { changedFields, isChanged, withDefaults, type Preferences } from "@/lib/preferences";

export type SetPreference = <K extends keyof Preferences>(key: K, value: Preferences[K]) => void;

export function usePreferencesForm() {
  const { data: session } = useSession();
  const { data: record, error: loadError, isLoading } = usePreferences(Boolean(session?.user));
  const { mutate } = useSWRConfig();
  const { setTheme } = useTheme();
  const [loaded, setLoaded] = useState<Preferences | null>(null);
  const [edited, setEdited] = useState<Preferences | null>(null);
  const saving = useRef(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!record) return;
    const baseline = withDefaults(record);
    setLoaded(baseline);
    setEdited(baseline);
  }, [record]);

  // Without the record the screen shows the defaults, and a save then sends
  // only what the user changed: the whole copy would overwrite the stored
  // preferences with defaults the user never chose.
  const fromDefaults = !record && Boolean(loadError);
  useEffect(() => {
    if (!fromDefaults) return;
    const baseline = withDefaults(null);
    setLoaded((current) => current ?? baseline);
    setEdited((current) => current ?? baseline);
  }, [fromDefaults]);

  const loading = edited === null && (isLoading || !fromDefaults);
  const copy = edited ?? withDefaults(null);
  const changed = loaded !== null && edited !== null && isChanged(edited, loaded);
  const set: SetPreference = (key, value) => setEdited((current) => (current ? { ...current, [key]: value } : current));

  async function save() {
    if (saving.current || !edited) return;
    saving.current = true;
    setBusy(true);
    try {
      const body = fromDefaults && loaded ? changedFields(edited, loaded) : edited;
      const answer = await api.patch<Partial<Preferences>>("/user/preferences", body);
      // The theme first: the record's theme is applied wherever it changes, and the new
      // record must find it applied already rather than apply it a second time.
      if (edited.theme) {
        setTheme(edited.theme);
        void setThemePreference(edited.theme);
      }
      await mutate(PREFERENCES_KEY, answer, { revalidate: false });
      toast.success("Preferences saved successfully");
    } catch (error) {
      const message = (error as { message?: unknown } | null)?.message;
      toast.error(typeof message === "string" && message ? message : "Failed to save preferences");
    } finally {
      saving.current = false;
      setBusy(false);
    }
  }

  return { copy, set, loading, changed, busy, save };
}
