// Screenshots of the automation screens at three widths, light and dark, with
// a webhook that has deliveries, a linked service and an API key.
//
//   node tools/automation-shots.mjs [output directory]     (default ../test-results/automation)

import { PASSWORD, takeShots } from "./shots.mjs";

const stack = { serviceEnv: { TARVINE_SERVICE_WEBHOOK_RETRY_MS: "", TARVINE_SERVICE_AUTH_RATE_LIMIT: "0" } };

await takeShots({ dir: "automation", stack }, async ({ page, context, origin, width, scheme, shoot, signUp, api }) => {
  await signUp(`automation-${scheme}-${width}@example.test`);
  await shoot("webhooks-empty", "/automation/webhooks");
  await shoot("webhook-form", null, () => page.getByRole("button", { name: "Create webhook" }).first().click());
  await page.keyboard.press("Escape");
  const hook = await api("POST", "/webhooks", {
    url: "https://hooks.example.test/catch/123",
    name: "Zapier catch",
    events: ["article.new", "subscription.added"],
  });
  await api("POST", "/webhooks", { url: "https://n8n.example.test/webhook/abc", events: ["article.starred"] });
  await api("PATCH", `/webhooks/${hook.id}`, {});
  await api("POST", `/webhooks/${hook.id}/test`, {});
  await shoot("webhooks", "/automation/webhooks");
  await shoot("webhook-detail", `/webhooks/${hook.id}`);
  // Linking a service and creating a key need a session that has just confirmed its identity.
  await context.request.post(`${origin}/api/auth/verify-identity`, {
    headers: { origin, "content-type": "application/json" },
    data: { password: PASSWORD },
  });
  await api("POST", "/integrations/readwise", { config: { access_token: "x" } });
  await shoot("integrations", "/automation/integrations");
  await context.request.post(`${origin}/api/auth/my-api-key/create`, {
    headers: { origin, "content-type": "application/json" },
    data: { name: "scripts" },
  });
  await shoot("api-keys", "/automation/api-keys");
});
