// What the subscribe-by-address flow shows for each answer of the service.

import { shortAddress } from "./address";

export interface Candidate {
  url: string;
  title: string | null;
  source_type?: string | null;
}

export interface DiscoveryAnswer {
  status?: string;
  feeds?: Candidate[];
  message?: string;
}

export interface CatalogSubscribeAnswer {
  status?: string;
  message?: string;
}

export type FlowState =
  | { kind: "idle" }
  | { kind: "working"; address: string }
  /** Subscribed, already subscribed or moved: the lists are refetched. */
  | { kind: "done"; address: string; message: string; refetch: true }
  | { kind: "candidates"; address: string; feeds: Candidate[]; message: string }
  /** The service finishes in the background and reports on the alert stream. */
  | { kind: "pending"; address: string; message: string }
  | { kind: "failed"; address: string; message: string };

export const subscribingMessage = (address: string) => `Subscribing to ${shortAddress(address)}...`;

const text = (value: unknown) => (typeof value === "string" && value.trim() ? value : null);

/** The flow's state after the service answered POST /discovery for an address. */
export function discoveryOutcome(address: string, answer: DiscoveryAnswer | null | undefined): FlowState {
  const status = answer?.status;
  const message = text(answer?.message);
  if (status === "subscribed") return { kind: "done", address, message: subscribingMessage(address), refetch: true };
  if (status === "existing" || status === "moved") {
    return {
      kind: "done",
      address,
      message: message ?? `Already subscribed to ${shortAddress(address)}`,
      refetch: true,
    };
  }
  if (status === "pending") {
    const feeds = Array.isArray(answer?.feeds) ? answer.feeds.filter((f) => text(f?.url)) : [];
    if (feeds.length > 0)
      return { kind: "candidates", address, feeds, message: message ?? "Choose a feed to subscribe to." };
    return { kind: "pending", address, message: message ?? subscribingMessage(address) };
  }
  return { kind: "failed", address, message: message ?? "No feeds found at this URL" };
}

/** The flow's state when POST /discovery got no answer. */
export function discoveryError(address: string, error: unknown): FlowState {
  const message = error instanceof Error && error.message ? error.message : "Failed to discover feeds";
  return { kind: "failed", address, message };
}

export type CandidateOutcome = { ok: true; message: string } | { ok: false; message: string };

/** Whether POST /catalog/subscribe took the feed: an answer it does not recognise is not a success. */
export const catalogSubscribeTook = (answer: CatalogSubscribeAnswer | null | undefined) =>
  answer?.status === "subscribed" || answer?.status === "pending";

/** What choosing one candidate feed led to. */
export function candidateOutcome(url: string, answer: CatalogSubscribeAnswer | null | undefined): CandidateOutcome {
  const message = text(answer?.message);
  if (!catalogSubscribeTook(answer)) return { ok: false, message: message ?? "Failed to subscribe" };
  if (answer?.status === "pending") return { ok: true, message: message ?? subscribingMessage(url) };
  return { ok: true, message: subscribingMessage(url) };
}
