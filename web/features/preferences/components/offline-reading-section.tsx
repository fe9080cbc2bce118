"use client";

// The Preferences screen's settings of this computer inside the desktop shell:
// what is downloaded ahead of time for reading offline, and the room the kept
// copies may take. They apply at once (a lower limit removes the least
// recently read at once); "Save Preferences" is for the account's record.

import { useEffect, useRef, useState } from "react";
import { toast } from "@/lib/toast";
import { isInShell } from "@/lib/shell/bridge";
import { getOfflineKeeping, setOfflineKeeping, type OfflineKeeping } from "@/lib/shell/commands";
import { formatSize, KEEP_CHOICES, limitChoices, type KeepChoice } from "../lib/offline-keeping";
import { Row, Section, Segmented } from "./rows";

function messageOf(error: unknown, fallback: string): string {
  if (typeof error === "string" && error) return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message ? message : fallback;
}

export function OfflineReadingSection() {
  const [inShell] = useState(isInShell);
  const [settings, setSettings] = useState<OfflineKeeping | null>(null);
  const [failed, setFailed] = useState(false);
  const changing = useRef(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!inShell) return;
    let live = true;
    getOfflineKeeping()
      .then((answer) => {
        if (!live) return;
        if (answer) setSettings(answer);
        else setFailed(true);
      })
      .catch(() => {
        if (live) setFailed(true);
      });
    return () => {
      live = false;
    };
  }, [inShell]);

  if (!inShell) return null;

  async function change(keep: KeepChoice, limitMib: number) {
    if (changing.current || !settings) return;
    changing.current = true;
    setBusy(true);
    const before = settings;
    setSettings({ ...settings, keep, limit_mib: limitMib });
    try {
      setSettings(await setOfflineKeeping(keep, limitMib));
      toast.success("Offline reading changed on this computer");
    } catch (error) {
      setSettings(before);
      toast.error(messageOf(error, "Failed to change offline reading"));
    } finally {
      changing.current = false;
      setBusy(false);
    }
  }

  const loading = settings === null && !failed;
  return (
    <Section title="Reading Offline">
      {failed ? (
        <p className="px-4 py-3 text-sm text-muted">This computer&apos;s offline settings could not be read.</p>
      ) : (
        <>
          <Row label="Keep for Offline Reading" hint="Downloaded in the background while online" loading={loading}>
            <fieldset disabled={busy} className="contents">
              <Segmented
                label="Keep for Offline Reading"
                value={settings?.keep ?? "saved"}
                choices={KEEP_CHOICES}
                onChange={(keep) => settings && void change(keep, settings.limit_mib)}
              />
            </fieldset>
          </Row>
          <Row
            label="Storage Limit"
            hint={
              settings
                ? `${formatSize(settings.kept_bytes)} kept on this computer; the least recently read goes first`
                : undefined
            }
            loading={loading}
          >
            <select
              aria-label="Storage Limit"
              disabled={busy}
              value={String(settings?.limit_mib ?? 1024)}
              onChange={(event) => settings && void change(settings.keep, Number(event.target.value))}
              className="rounded-lg border border-line bg-raised px-3 py-1.5 text-sm text-ink"
            >
              {limitChoices(settings?.limit_mib).map((choice) => (
                <option key={choice.value} value={String(choice.value)}>
                  {choice.label}
                </option>
              ))}
            </select>
          </Row>
        </>
      )}
    </Section>
  );
}
