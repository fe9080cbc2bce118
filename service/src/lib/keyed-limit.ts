/**
 * Runs `work` over `items` with at most `total` running at once and at most `perKey` of them
 * sharing a key (e.g. a host). The next item started is the first waiting one whose key has room,
 * so one busy key never holds up the others. Resolves when every item is done; rejects with the
 * first error once the rest have finished.
 */
export function runKeyedLimited<T>(
  items: readonly T[],
  keyOf: (item: T) => string,
  limits: { total: number; perKey: number },
  work: (item: T) => Promise<unknown>,
): Promise<void> {
  const waiting = [...items];
  const running = new Map<string, number>();
  let active = 0;
  let failure: { err: unknown } | null = null;
  return new Promise((resolve, reject) => {
    const pump = () => {
      while (active < limits.total) {
        const i = waiting.findIndex((item) => (running.get(keyOf(item)) ?? 0) < limits.perKey);
        if (i < 0) break;
        const [item] = waiting.splice(i, 1);
        const key = keyOf(item);
        running.set(key, (running.get(key) ?? 0) + 1);
        active++;
        void Promise.resolve()
          .then(() => work(item))
          .catch((err) => (failure ??= { err }))
          .finally(() => {
            active--;
            const left = running.get(key)! - 1;
            if (left === 0) running.delete(key);
            else running.set(key, left);
            pump();
          });
      }
      if (active === 0 && waiting.length === 0) {
        if (failure) reject(failure.err);
        else resolve();
      }
    };
    pump();
  });
}
