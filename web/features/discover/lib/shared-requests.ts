// Requests that may be asked for twice at once (a debounced search field and a
// button, two screens) share the one that is already on its way.

export function sharedByKey<A, R>(run: (arg: A) => Promise<R>, keyOf: (arg: A) => string) {
  const inFlight = new Map<string, Promise<R>>();
  return (arg: A): Promise<R> => {
    const key = keyOf(arg);
    const pending = inFlight.get(key);
    if (pending) return pending;
    const request = run(arg).finally(() => inFlight.delete(key));
    inFlight.set(key, request);
    return request;
  };
}
