// The response cache's defaults and its retry rule.

import type { SWRConfiguration } from "swr";
import { retryDelay } from "./retry";
import { isOffline } from "../network/store";
import { swrFetcher } from "./client";

export const swrConfig: SWRConfiguration = {
  fetcher: swrFetcher,
  dedupingInterval: 0,
  loadingTimeout: 5000,
  focusThrottleInterval: 5000,
  revalidateOnFocus: false,
  refreshWhenHidden: false,
  refreshWhenOffline: false,
  revalidateOnReconnect: true,
  keepPreviousData: false,
  onErrorRetry(error, _key, _config, revalidate, opts) {
    const delay = retryDelay(error, opts.retryCount, isOffline(), Math.random());
    if (delay === null) return;
    setTimeout(() => void revalidate(opts), delay);
  },
};
