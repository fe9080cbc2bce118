import { createServer } from "node:http";
import type { Cluster } from "../cluster.js";
import { call, expectStatus, openAlertStream, signUpAndSignIn } from "../client.js";
import type { ClusterCheck } from "./check.js";

const FEED = `<?xml version="1.0"?><rss version="2.0"><channel><title>Cluster Wire</title><link>http://example.test/</link>
<item><title>First report</title><guid>wire-1</guid><link>http://example.test/1</link><pubDate>Mon, 14 Dec 2026 08:00:00 GMT</pubDate></item>
<item><title>Second report</title><guid>wire-2</guid><link>http://example.test/2</link><pubDate>Mon, 14 Dec 2026 09:00:00 GMT</pubDate></item>
</channel></rss>`;

/** A loopback feed the instances may fetch (its origin is in their allowed origins). */
export async function startFeedOrigin(): Promise<{ origin: string; close(): Promise<void> }> {
  const server = createServer((_req, res) => res.writeHead(200, { "content-type": "application/rss+xml" }).end(FEED));
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as { port: number };
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(() => resolve())) };
}

/**
 * Signs in through the first instance, holds the alert stream on the second and changes the
 * library through the third: the session is valid everywhere (one signing secret), the second
 * hears what the third did, and the load balancer's answers agree with the instances'.
 */
export const alertsAcrossInstances: ClusterCheck = {
  name: "sign in on one instance, hold the stream on a second, act on a third",
  async run(cluster: Cluster, log) {
    const [one, two, three] = cluster.instances.map((i) => i.origin);
    const feedOrigin = process.env.TARVINE_CLUSTER_FEED_ORIGIN;
    if (!feedOrigin) throw new Error("the feed origin is not set");
    const { email, token } = await signUpAndSignIn(one, cluster.origin);
    log("signed in through instance 1");

    // Every instance, and the balancer's round (one request to each), accepts the session.
    for (const origin of [one, two, three, cluster.origin, cluster.origin, cluster.origin]) {
      const me = expectStatus(await call(origin, "GET", "/api/auth/get-session", { token }), 200, `session at ${origin}`);
      if (me.body?.user?.email !== email) throw new Error(`${origin} does not know the session: ${JSON.stringify(me.body)}`);
    }

    const stream = await openAlertStream(two, token);
    try {
      log("alert stream held on instance 2");
      const subscribed = expectStatus(await call(three, "POST", "/v1/discovery", { token, body: { url: `${feedOrigin}/wire.xml` } }), 200, "subscribe");
      if (subscribed.body.status !== "subscribed") throw new Error(`subscribing answered ${JSON.stringify(subscribed.body)}`);
      const told = (await stream.next("discovery_subscription_success")) as { feed_title?: string };
      if (told.feed_title !== "Cluster Wire") throw new Error(`unexpected subscription event ${JSON.stringify(told)}`);
      log("instance 2 heard the subscription made through instance 3");

      const items = expectStatus(await call(one, "GET", "/v1/items?limit=10", { token }), 200, "items").body.data as { id: string; is_read: boolean }[];
      if (items.length !== 2 || items.some((i) => i.is_read)) throw new Error(`expected two unread items, got ${JSON.stringify(items)}`);
      expectStatus(await call(three, "PATCH", "/v1/items", { token, body: { action: "mark_read", item_ids: [items[0].id] } }), 200, "mark read");
      const after = expectStatus(await call(two, "GET", "/v1/items?limit=10", { token }), 200, "items after").body.data as { id: string; is_read: boolean }[];
      if (!after.find((i) => i.id === items[0].id)?.is_read) throw new Error("instance 2 does not see the item read through instance 3");

      expectStatus(await call(three, "POST", "/v1/playback-queue", { token, body: { item_id: items[1].id } }), 200, "queue");
      await stream.next("queue_updated");
      log("instance 2 heard the read and the queue change made through instance 3");
    } finally {
      stream.close();
    }
  },
};
