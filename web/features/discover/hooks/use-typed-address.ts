"use client";

// A feed address typed into the search field starts subscribing once the
// typing pauses, or at once on Enter, and only once either way. Clearing it
// clears its flow; a flow started from a link or Google News stays.

import { useCallback, useEffect, useRef } from "react";
import { isFeedAddress } from "../lib/address";
import { useDebounced } from "./use-debounced";

const ADDRESS_DEBOUNCE_MS = 600;

export function useTypedAddress(text: string, start: (address: string) => unknown, reset: () => void) {
  const address = isFeedAddress(text) ? text.trim() : null;
  const settledAddress = useDebounced(address, ADDRESS_DEBOUNCE_MS);
  // The address last started from the field, so Enter and the pause after typing start it once.
  const typed = useRef<string | null>(null);
  const startTyped = useCallback(
    (value: string) => {
      if (typed.current === value) return;
      typed.current = value;
      void start(value);
    },
    [start],
  );
  useEffect(() => {
    if (settledAddress) startTyped(settledAddress);
  }, [settledAddress, startTyped]);
  useEffect(() => {
    // Clearing a typed address clears its flow; one from a link or Google News stays.
    if (!address && typed.current !== null) {
      typed.current = null;
      reset();
    }
  }, [address, reset]);
  return { address, startTyped };
}
