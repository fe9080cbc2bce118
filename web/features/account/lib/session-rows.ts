import { describeUserAgent, type SessionDevice } from "./session-device";

/** A session as /my-sessions lists it. */
export interface SessionRecord {
  id: string;
  isCurrent: boolean;
  updatedAt: string;
  userAgent: string | null;
  ipAddress: string | null;
}

export interface SessionRow {
  id: string;
  current: boolean;
  last_active_at: string;
  device: SessionDevice;
  ip_address: string | null;
}

function time(value: string): number {
  const t = Date.parse(value);
  return Number.isNaN(t) ? 0 : t;
}

/** The current session first, then the most recently active. */
export function toSessionRows(records: SessionRecord[]): SessionRow[] {
  return records
    .map((r) => ({
      id: r.id,
      current: r.isCurrent,
      last_active_at: r.updatedAt,
      device: describeUserAgent(r.userAgent),
      ip_address: r.ipAddress,
    }))
    .sort((a, b) => Number(b.current) - Number(a.current) || time(b.last_active_at) - time(a.last_active_at));
}
