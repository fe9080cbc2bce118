import { Hono } from "hono";
import { bodyLimit } from "hono/body-limit";
import { cors } from "hono/cors";
import type { AppEnv } from "./lib/app-env.js";
import type { Services } from "./services.js";
import { ApiError, errorBody, handleError } from "./lib/errors.js";
import { requestLogging } from "./lib/logger.js";
import { authRoutes } from "./routes/auth/auth.routes.js";
import { devRoutes } from "./routes/dev/dev.routes.js";
import { notificationRoutes } from "./routes/notifications/notifications.routes.js";
import { v1Routes } from "./routes/v1.js";
import { forgetSessionsAfterChanges, SessionCache } from "./auth/session.js";
import { demoRoutes } from "./routes/demo/demo.routes.js";
import { catalogFeedRoutes } from "./routes/catalog/catalog-feeds.routes.js";
import { readLaterStandIn } from "./integrations/stand-in.js";
import { ownPageOrigins, READ_LATER_STAND_IN_PATH } from "./env.js";
import { cookieRequestsFromOwnPages } from "./lib/cookie-requests.js";
import { unfurlRoutes } from "./routes/unfurl/unfurl.routes.js";
import { webRoutes } from "./routes/web/web.routes.js";
import { opmlExportDownloads } from "./routes/opml/opml.routes.js";
import { narrationFiles } from "./routes/narrations/narrations.routes.js";
import { websubCallbacks } from "./routes/websub/websub.routes.js";
import { CALLBACK_PATH } from "./feeds/websub/subscriber.js";
import { contentPolicy, noSniff } from "./lib/content-policy.js";

/** Builds the HTTP application; tests call `app.request()` on it directly. */
export function buildApp(services: Services) {
  const { settings } = services;
  // Not strict about a trailing slash: "/demo/" and "/demo" are the same page.
  const app = new Hono<AppEnv>({ strict: false });

  app.onError(handleError);
  app.notFound((c) => c.json(errorBody("NOT_FOUND", `No route for ${c.req.method} ${c.req.path}`), 404));

  app.use("*", requestLogging());
  app.use("*", noSniff());
  // Content that is not the web app nor the API's JSON: never a document of the service's origin.
  for (const prefix of ["/images/*", "/unfurl/*", "/demo/*", "/narrations/*", "/opml-exports/*", "/websub/*"]) app.use(prefix, contentPolicy());
  app.use(
    "*",
    cors({
      origin: settings.corsOrigins,
      credentials: true,
      allowMethods: ["GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"],
      allowHeaders: [
        "Content-Type",
        "Authorization",
        "X-Session-ID",
        "x-captcha-response",
        "x-two-factor-ticket",
        "x-api-key",
        "Accept-Language",
      ],
      exposeHeaders: ["set-auth-token", "retry-after", "x-retry-after", "content-disposition"],
      maxAge: 600,
    }),
  );
  // The desktop page never sends cookies (it carries a bearer token), so its origin is not one a
  // cookie-signed change may come from; the pages the service serves itself are.
  app.use("*", cookieRequestsFromOwnPages(ownPageOrigins(settings)));
  // Before the general body limit: a hub pushes whole feed documents, bounded by the route itself.
  app.route(CALLBACK_PATH, websubCallbacks(services));
  app.use(
    "*",
    bodyLimit({
      maxSize: settings.maxBodyBytes,
      onError: () => {
        throw new ApiError(413, "PAYLOAD_TOO_LARGE", `Request body exceeds ${settings.maxBodyBytes} bytes`);
      },
    }),
  );

  app.get("/health", (c) => c.json({ status: "ok", time: new Date().toISOString() }));

  // Authentication first, so no catch-all below can shadow it. Any change made there (sign-out,
  // a revoked session) makes the reading API look every session up afresh.
  const sessions = new SessionCache();
  app.use("/api/auth/*", forgetSessionsAfterChanges(sessions));
  app.route("/api/auth", authRoutes(services));
  if (settings.devRoutes) app.route("/dev", devRoutes(services));
  app.route("/notifications", notificationRoutes(services));
  app.route("/v1", v1Routes(services, sessions));
  app.route("/demo/catalog", catalogFeedRoutes(services));
  app.route(READ_LATER_STAND_IN_PATH, readLaterStandIn().app);
  app.route("/demo", demoRoutes(services));
  app.route("/unfurl", unfurlRoutes(services, sessions));
  app.route("/opml-exports", opmlExportDownloads(services));
  app.route("/narrations", narrationFiles(services));
  // Last: everything else is a page of the web app (browser mode).
  app.route("/", webRoutes(services, sessions));

  return app;
}

export type App = ReturnType<typeof buildApp>;
