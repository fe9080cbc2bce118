"use client";

// What the account screen reads from and sends to the authentication service.
// Reads share SWR's cache under keys of their own ("auth:" + path), apart from
// the reading API's paths.

import useSWR from "swr";
import { loadPasskeyClient } from "@/lib/auth/load-client";
import { authFetch } from "@/lib/auth/request";
import { useSession } from "@/lib/auth/session";
import { toSessionRows, type SessionRecord } from "../lib/session-rows";

export const SESSIONS_KEY = "auth:/my-sessions";
export const ACCOUNTS_KEY = "auth:/list-accounts";
export const PASSKEYS_KEY = "auth:/passkey/list-user-passkeys";

/** A refusal of the authentication service, with the text it gave. */
export class AuthCallError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = "AuthCallError";
  }
}

/** A direct request to the authentication service; resolves with the JSON answer, throws on refusal. */
export async function authCall<T>(path: string, body?: unknown): Promise<T> {
  const response = await authFetch(path, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
  const text = await response.text();
  let parsed: unknown = null;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    parsed = null;
  }
  if (!response.ok) {
    const o = (parsed ?? {}) as { message?: unknown; detail?: unknown; error?: unknown };
    const message = [o.message, o.detail, o.error].find((m) => typeof m === "string" && m !== "");
    throw new AuthCallError((message as string | undefined) ?? "", response.status);
  }
  return parsed as T;
}

/** Answers of the authentication client: `{ data, error }`, turned into a value or a thrown error. */
export async function unwrap<T>(call: Promise<{ data: T | null; error: unknown }>): Promise<T> {
  const { data, error } = await call;
  if (error) {
    const e = error as { message?: string; status?: number };
    throw new AuthCallError(e.message ?? "", e.status ?? 0);
  }
  return data as T;
}

export interface AccountUser {
  id: string;
  email: string;
  emailVerified: boolean;
  createdAt: Date | null;
  twoFactorEnabled: boolean;
}

/** The signed-in user as the session knows it; refreshed after changes with `refetch`. */
export function useAccountUser() {
  const { data, isPending, refetch } = useSession();
  const raw = data?.user as
    | {
        id: string;
        email: string;
        emailVerified?: boolean;
        createdAt?: string | Date;
        twoFactorEnabled?: boolean | null;
      }
    | undefined;
  const user: AccountUser | null = raw
    ? {
        id: raw.id,
        email: raw.email,
        emailVerified: raw.emailVerified === true,
        createdAt: raw.createdAt ? new Date(raw.createdAt) : null,
        twoFactorEnabled: raw.twoFactorEnabled === true,
      }
    : null;
  return { user, isPending, refetch };
}

export function useSessionRows(signedIn: boolean) {
  return useSWR(signedIn ? SESSIONS_KEY : null, async () =>
    toSessionRows(await authCall<SessionRecord[]>("/my-sessions")),
  );
}

export interface LinkedAccount {
  id: string;
  providerId: string;
  accountId: string;
}

export function useLinkedAccounts(signedIn: boolean) {
  return useSWR(signedIn ? ACCOUNTS_KEY : null, () => authCall<LinkedAccount[]>("/list-accounts"));
}

export interface Passkey {
  id: string;
  name?: string | null;
  createdAt?: string | Date;
}

export function usePasskeys(signedIn: boolean) {
  return useSWR(signedIn ? PASSKEYS_KEY : null, () => authCall<Passkey[]>("/passkey/list-user-passkeys"));
}

export { loadPasskeyClient as passkeyAuthClient };
