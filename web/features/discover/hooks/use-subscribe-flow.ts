"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { toApiError } from "@/lib/api/errors";
import { discoverAddress, refetchAfterSubscribe, subscribeToFeed } from "../api/catalog";
import { withScheme } from "../lib/address";
import {
  candidateOutcome,
  discoveryError,
  discoveryOutcome,
  type Candidate,
  type FlowState,
} from "../lib/subscribe-flow";

export interface CandidateStatus {
  state: "working" | "subscribed" | "failed";
  message?: string;
}

/**
 * The subscribe-by-address flow: one address at a time; an answer for an
 * address the user has since replaced is dropped.
 */
export function useSubscribeFlow(folderId: string | null) {
  const [state, setState] = useState<FlowState>({ kind: "idle" });
  const [candidates, setCandidates] = useState<Record<string, CandidateStatus>>({});
  const current = useRef<string | null>(null);
  const folder = useRef(folderId);
  useEffect(() => {
    folder.current = folderId;
  }, [folderId]);

  /** Starts the flow for an address, into the given folder (the screen's folder when not given). */
  const start = useCallback(async (input: string, folderId: string | null = folder.current) => {
    const address = withScheme(input);
    current.current = address;
    setCandidates({});
    setState({ kind: "working", address });
    let next: FlowState;
    try {
      next = discoveryOutcome(address, await discoverAddress({ url: address, folderId }));
    } catch (error) {
      next = discoveryError(address, toApiError(error));
    }
    if (current.current !== address) return;
    setState(next);
    if (next.kind === "done") refetchAfterSubscribe();
  }, []);

  const choose = useCallback(async (candidate: Candidate) => {
    setCandidates((all) => ({ ...all, [candidate.url]: { state: "working" } }));
    let status: CandidateStatus;
    try {
      const outcome = candidateOutcome(candidate.url, await subscribeToFeed(candidate.url, folder.current));
      status = { state: outcome.ok ? "subscribed" : "failed", message: outcome.message };
      if (outcome.ok) refetchAfterSubscribe();
    } catch (error) {
      status = { state: "failed", message: toApiError(error).message || "Failed to subscribe" };
    }
    setCandidates((all) => ({ ...all, [candidate.url]: status }));
  }, []);

  const reset = useCallback(() => {
    current.current = null;
    setCandidates({});
    setState({ kind: "idle" });
  }, []);

  return { state, candidates, start, choose, reset };
}

export type SubscribeFlow = ReturnType<typeof useSubscribeFlow>;
