import { Hono } from "hono";
import { bodyLimit } from "hono/body-limit";
import type { Services } from "../../services.js";
import { ApiError, notFound } from "../../lib/errors.js";
import { PUSH_MAX_BYTES } from "../../feeds/websub/subscriber.js";

/**
 * The callback addresses hubs call: the verification of intent (GET) and pushed content (POST).
 * Nobody signs in here, so everything is taken as hostile: an unknown address is 404 before any
 * body is read, a body is bounded, and what the hub sends is only believed when it matches a
 * subscription this service asked for (the topic, the pending state, the secret's signature).
 */
export function websubCallbacks({ websub }: Services) {
  const app = new Hono();
  app.get("/:id", async (c) => {
    const answer = await websub.verify(c.req.param("id"), c.req.query());
    if (answer === null) throw notFound("Subscription");
    return c.text(answer, 200, { "cache-control": "no-store" });
  });
  app.post(
    "/:id",
    bodyLimit({
      maxSize: PUSH_MAX_BYTES,
      onError: () => {
        throw new ApiError(413, "PAYLOAD_TOO_LARGE", `Pushed content exceeds ${PUSH_MAX_BYTES} bytes`);
      },
    }),
    async (c) => {
      const id = c.req.param("id");
      if (!(await websub.knows(id))) throw notFound("Subscription");
      const body = Buffer.from(await c.req.arrayBuffer());
      const outcome = await websub.receive(id, body, {
        contentType: c.req.header("content-type") ?? "",
        signature: c.req.header("x-hub-signature") ?? null,
        link: c.req.header("link") ?? null,
      });
      if (outcome === "unknown") throw notFound("Subscription");
      // Dropped content is acknowledged all the same: the hub has nothing to retry, a forger learns nothing.
      return c.body(null, 202);
    },
  );
  return app;
}
