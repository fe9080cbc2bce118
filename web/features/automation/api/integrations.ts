// The linked read-later services and sending an article to one: what the
// reader's "Send to" entry needs, apart from the automation screens' requests.

import useSWR from "swr";
import { api } from "@/lib/api/client";
import type { LinkedIntegration } from "../lib/services";

export const INTEGRATIONS_KEY = "/integrations";

export const useIntegrations = (enabled = true) =>
  useSWR<{ data: LinkedIntegration[] }>(enabled ? INTEGRATIONS_KEY : null);

export const sendToReadLater = (itemId: string, service: string) =>
  api.post<{ message?: string }>(
    `/items/${encodeURIComponent(itemId)}/read-later?service=${encodeURIComponent(service)}`,
  );
