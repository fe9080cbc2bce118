// Screenshots of every screen at three widths, light and dark, against a
// fresh reference service. Not a test: a way to look at what the pages show.
//
//   node tools/screenshots.mjs [output directory]     (default ../test-results/screens)

import { takeShots } from "./shots.mjs";

const SIGNED_OUT = ["/sign-in", "/sign-up", "/reset-password", "/_not-found"];
const SIGNED_IN = ["/", "/inbox", "/feeds/demo", "/settings/preferences", "/contact", "/organization/feeds", "/settings/account"];
const label = (route) => (route === "/" ? "start" : route.slice(1).replaceAll("/", "_"));

await takeShots({ dir: "screens" }, async ({ page, width, scheme, shoot, signUp }) => {
  for (const route of SIGNED_OUT) await shoot(label(route), route);
  await signUp(`shots-${scheme}-${width}@example.test`);
  for (const route of SIGNED_IN) await shoot(label(route), route);
  // The user menu, open.
  await shoot("menu", "/inbox", async () => {
    await page.getByRole("button", { name: width < 768 ? "Menu" : "User menu" }).first().click();
    if (width < 768) await page.getByRole("button", { name: "User menu" }).click();
  });
  if (width >= 768 && width < 1280) {
    // The compact sidebar's overlay with the full navigation.
    await shoot("overlay", null, async () => {
      await page.keyboard.press("Escape");
      await page.getByRole("button", { name: "Expand sidebar" }).click();
    });
  }
});
