import { Hono } from "hono";
import type { AppEnv } from "../lib/app-env.js";
import type { Services } from "../services.js";
import { requireUser, type SessionCache } from "../auth/session.js";
import { catalogRoutes } from "./catalog/catalog.routes.js";
import { discoveryRoutes } from "./discovery/discovery.routes.js";
import { playbackQueueRoutes } from "./playback/playback.routes.js";
import { savedSearchRoutes } from "./saved-searches/saved-searches.routes.js";
import { searchRoutes } from "./search/search.routes.js";
import { storyRoutes } from "./stories/stories.routes.js";
import { opmlRoutes } from "./opml/opml.routes.js";
import { webhookRoutes } from "./webhooks/webhooks.routes.js";
import { integrationRoutes } from "./integrations/integrations.routes.js";
import { folderRoutes } from "./folders/folders.routes.js";
import { itemRoutes } from "./items/items.routes.js";
import { preferenceRoutes } from "./preferences/preferences.routes.js";
import { sidebarRoutes } from "./sidebar/sidebar.routes.js";
import { subscriptionRoutes } from "./subscriptions/subscriptions.routes.js";
import { tagRoutes } from "./tags/tags.routes.js";

/** The reading API; every route needs a signed-in user. */
export function v1Routes(services: Services, sessions?: SessionCache) {
  const app = new Hono<AppEnv>();
  app.use("*", requireUser(services.auth, sessions));
  app.route("/sidebar", sidebarRoutes(services));
  app.route("/items", itemRoutes(services));
  app.route("/subscriptions", subscriptionRoutes(services));
  app.route("/folders", folderRoutes(services));
  app.route("/tags", tagRoutes(services));
  app.route("/user/preferences", preferenceRoutes(services));
  app.route("/discovery", discoveryRoutes(services));
  app.route("/catalog", catalogRoutes(services));
  app.route("/search", searchRoutes(services));
  app.route("/saved-searches", savedSearchRoutes(services));
  app.route("/playback-queue", playbackQueueRoutes(services));
  app.route("/stories", storyRoutes(services));
  app.route("/opml", opmlRoutes(services));
  app.route("/webhooks", webhookRoutes(services));
  app.route("/integrations", integrationRoutes(services));
  return app;
}
