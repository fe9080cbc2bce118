// The automation screens' records and requests: webhooks and their deliveries
// on the reading API, linking read-later services, and personal API keys on
// the authentication service. The linked services themselves, which the
// reader asks for too, are in ./integrations.

import useSWR from "swr";
import { api } from "@/lib/api/client";
import { authFetch } from "@/lib/auth/request";
import type { DeliveryStatus } from "../lib/events";
import { INTEGRATIONS_KEY } from "./integrations";
import type { WebhookCreateBody } from "../lib/webhook-form";

export interface Webhook {
  id: string;
  name: string | null;
  url: string;
  events: string[];
  is_active: boolean;
  disabled_reason: string | null;
  created_at?: string;
}

export interface CreatedWebhook extends Webhook {
  /** Only in the answer to its creation. */
  secret: string;
}

export interface Delivery {
  id: string;
  event_id: string;
  event_type: string;
  status: DeliveryStatus;
  attempts: number;
  response_status: number | null;
  error?: string | null;
  payload: unknown;
  created_at: string;
  updated_at?: string;
  next_attempt_at?: string | null;
}

export interface WebhookStats {
  total: number;
  success: number;
  failed: number;
  pending: number;
  /** Percent of finished deliveries that succeeded; null before any finished. */
  success_rate: number | null;
}

export interface ApiKey {
  id: string;
  name: string | null;
  createdAt: string;
  lastRequest?: string | null;
  start?: string | null;
}

export const WEBHOOKS_KEY = "/webhooks";
export const webhookKey = (id: string) => `/webhooks/${encodeURIComponent(id)}`;
export const statsKey = (id: string) => `${webhookKey(id)}/stats`;

export function deliveriesKey(id: string, filters: { status?: string; eventType?: string }) {
  const query = new URLSearchParams({ limit: "100" });
  if (filters.status) query.set("status", filters.status);
  if (filters.eventType) query.set("event_type", filters.eventType);
  return `${webhookKey(id)}/deliveries?${query}`;
}

export const useWebhooks = () => useSWR<{ data: Webhook[] }>(WEBHOOKS_KEY);
export const useWebhook = (id: string | null) => useSWR<Webhook>(id ? webhookKey(id) : null);
export const useWebhookStats = (id: string | null, refreshInterval: number) =>
  useSWR<WebhookStats>(id ? statsKey(id) : null, { refreshInterval });
export const useDeliveries = (
  id: string | null,
  filters: { status?: string; eventType?: string },
  refreshInterval: number,
) => useSWR<{ data: Delivery[] }>(id ? deliveriesKey(id, filters) : null, { refreshInterval });

export const createWebhook = (body: WebhookCreateBody) => api.post<CreatedWebhook>(WEBHOOKS_KEY, body);
export const updateWebhook = (id: string, body: Partial<Webhook>) => api.patch<Webhook>(webhookKey(id), body);
export const deleteWebhook = (id: string) => api.delete<unknown>(webhookKey(id));
export const sendTestEvent = (id: string) => api.post<Delivery>(`${webhookKey(id)}/test`, {});
export const resendDelivery = (id: string, deliveryId: string) =>
  api.post<Delivery>(`${webhookKey(id)}/deliveries/${encodeURIComponent(deliveryId)}/resend`);

export const linkIntegration = (service: string, config: Record<string, string>) =>
  api.post<unknown>(`${INTEGRATIONS_KEY}/${encodeURIComponent(service)}`, { config });
export const unlinkIntegration = (service: string) =>
  api.delete<unknown>(`${INTEGRATIONS_KEY}/${encodeURIComponent(service)}`);

/**
 * A request to the authentication service. A failure carries the answer's
 * text: its `message` first, because this service puts a code in `error`.
 */
async function authCall<T>(path: string, init: RequestInit, fallback: string): Promise<T> {
  let response: Response;
  try {
    response = await authFetch(path, init);
  } catch {
    throw new Error(fallback);
  }
  const body = (await response.json().catch(() => null)) as Record<string, unknown> | null;
  if (!response.ok) {
    const text = [body?.message, body?.error].find((v): v is string => typeof v === "string" && v !== "");
    throw new Error(text ?? fallback);
  }
  return body as T;
}

export const API_KEYS_KEY = "auth:/api-key/list";

/** The list answers an array, or an object holding `apiKeys`. */
export const useApiKeys = () =>
  useSWR<ApiKey[]>(API_KEYS_KEY, async () => {
    const body = await authCall<ApiKey[] | { apiKeys?: ApiKey[] }>(
      "/api-key/list",
      { method: "GET" },
      "Failed to load API keys",
    );
    return Array.isArray(body) ? body : (body.apiKeys ?? []);
  });

export const createApiKey = (name: string) =>
  authCall<{ key: string; id: string }>(
    "/my-api-key/create",
    { method: "POST", body: JSON.stringify({ name }) },
    "Failed to create API key",
  );

export const deleteApiKey = (keyId: string) =>
  authCall<unknown>("/api-key/delete", { method: "POST", body: JSON.stringify({ keyId }) }, "Failed to revoke API key");
