"use client";

import { toast } from "@/lib/toast";
import { Button } from "@/components/ui/button";
import { authCall, useSessionRows } from "../api/account-api";
import type { RunVerified } from "../hooks/use-verified-action";
import type { SessionRow } from "../lib/session-rows";
import { timeAgo } from "../lib/dates";
import { RowPlaceholder, SettingRow, SettingsCard } from "./settings-card";

function lastActive(row: SessionRow): string {
  const time = new Date(row.last_active_at);
  return Number.isNaN(time.getTime()) ? "" : `Active ${timeAgo(time, new Date())}`;
}

export function SessionsSection({ runVerified }: { runVerified: RunVerified }) {
  const { data: rows, isLoading, error, mutate } = useSessionRows(true);

  async function revoke(row: SessionRow) {
    try {
      await authCall("/revoke-my-session", { id: row.id });
      toast.success("Session revoked successfully");
    } catch {
      toast.error("Failed to revoke session");
    }
    await mutate();
  }

  return (
    <SettingsCard title="Sessions" id="account-sessions">
      {isLoading && <RowPlaceholder />}
      {error && <p className="px-4 py-3 text-sm text-danger">Failed to load sessions</p>}
      {rows && rows.length === 0 && <p className="px-4 py-3 text-sm text-muted">No active sessions.</p>}
      {rows?.map((row) => (
        <div key={row.id} data-testid="session-row">
          <SettingRow
            icon={
              // eslint-disable-next-line @next/next/no-img-element -- a small static logo from public/
              <img src={row.device.icon} alt="" width={24} height={24} className="size-6 shrink-0" />
            }
            label={
              <span className="flex flex-wrap items-center gap-2">
                {row.device.label}
                {row.current && (
                  <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs font-medium text-accent">
                    This device
                  </span>
                )}
              </span>
            }
            hint={[lastActive(row), row.ip_address].filter(Boolean).join(" · ")}
          >
            {!row.current && (
              <Button
                variant="secondary"
                aria-label={`Revoke Session: ${row.device.label}`}
                onClick={() => runVerified(() => revoke(row))}
              >
                Revoke Session
              </Button>
            )}
          </SettingRow>
        </div>
      ))}
    </SettingsCard>
  );
}
