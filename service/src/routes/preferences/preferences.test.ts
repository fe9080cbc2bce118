import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, startTestService, type TestService } from "../../test/harness.js";
import { DEFAULT_PREFERENCES } from "../../../../contract/preferences.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

describe("preferences", () => {
  it("starts from the defaults and round-trips a partial change", async () => {
    const { token } = await quickUser(svc);
    const first = await svc.json("GET", "/v1/user/preferences", { token });
    expect(first.body).toEqual(DEFAULT_PREFERENCES);
    expect(first.body).toMatchObject({ theme: "system", article_layout: "magazine", playback_speed: 1, read_on_scroll: false });

    const patch = await svc.json("PATCH", "/v1/user/preferences", { token, body: { glance_view: "briefing", playback_speed: 1.5, language: "de" } });
    expect(patch.status).toBe(200);
    expect(patch.body).toMatchObject({ glance_view: "briefing", playback_speed: 1.5, language: "de", resolved_language: "de", theme: "system" });

    // The pages send the whole record back, including the fields the service decides.
    const whole = await svc.json("PATCH", "/v1/user/preferences", { token, body: { ...patch.body, theme: "dark", resolved_language: "fr", country: "XX" } });
    expect(whole.body).toMatchObject({ theme: "dark", glance_view: "briefing", resolved_language: "de", country: null });
    expect((await svc.json("GET", "/v1/user/preferences", { token })).body).toEqual(whole.body);
  });

  it.each([
    [{ theme: "purple" }],
    [{ playback_speed: 3 }],
    [{ show_summaries: "yes" }],
    [{ font_size: 12 }],
  ])("refuses %j with 400 and leaves the record unchanged", async (body) => {
    const { token } = await quickUser(svc);
    const res = await svc.json("PATCH", "/v1/user/preferences", { token, body });
    expect(res.status).toBe(400);
    expect(res.body).toMatchObject({ error: "VALIDATION_ERROR", message: expect.any(String), detail: expect.any(String) });
    expect((await svc.json("GET", "/v1/user/preferences", { token })).body).toEqual(DEFAULT_PREFERENCES);
  });
});
