import { Hono } from "hono";
import { streamSSE } from "hono/streaming";
import type { AlertEvent } from "../../events/hub.js";
import type { Services } from "../../services.js";
import { signedInSession } from "../../auth/session.js";

const KEEPALIVE_MS = 25000;

/** The alert stream: server-sent events for the signed-in user, authorised by the bearer token. */
export function notificationRoutes({ auth, hub }: Services) {
  const app = new Hono();
  app.get("/", async (c) => {
    const userId = (await signedInSession(auth, c.req.raw.headers)).user.id;
    return streamSSE(c, async (stream) => {
      const queue: AlertEvent[] = [];
      let wake: (() => void) | null = null;
      let open = true;
      const unsubscribe = hub.subscribe(userId, (e) => {
        queue.push(e);
        wake?.();
      });
      stream.onAbort(() => {
        open = false;
        wake?.();
      });
      try {
        // A comment first, so clients see the stream is open before any event arrives.
        await stream.write(": connected\n\n");
        while (open) {
          const e = queue.shift();
          if (e) {
            await stream.writeSSE({ event: e.name, data: JSON.stringify(e.payload ?? {}) });
            continue;
          }
          await new Promise<void>((resolve) => {
            wake = resolve;
            const t = setTimeout(resolve, KEEPALIVE_MS);
            t.unref?.();
          });
          wake = null;
          if (open && queue.length === 0) await stream.write(": keep-alive\n\n");
        }
      } finally {
        unsubscribe();
      }
    });
  });
  return app;
}
