/**
 * Per-instance counters for the authentication rate limits. Better Auth's built-in memory store is
 * one map for the whole process; keeping ours per service instance means two services in one
 * process (as the tests run them) never share budgets.
 */
export function memoryRateLimitStore() {
  const windows = new Map<string, { count: number; start: number }>();
  return {
    async consume(key: string, rule: { window: number; max: number }) {
      const now = Date.now();
      const ms = rule.window * 1000;
      if (windows.size > 10_000) {
        for (const [k, v] of windows) if (now - v.start >= ms) windows.delete(k);
      }
      const w = windows.get(key);
      if (!w || now - w.start >= ms) {
        windows.set(key, { count: 1, start: now });
        return { allowed: true, retryAfter: null };
      }
      if (w.count >= rule.max) {
        return { allowed: false, retryAfter: Math.max(1, Math.ceil((w.start + ms - now) / 1000)) };
      }
      w.count++;
      return { allowed: true, retryAfter: null };
    },
  };
}
