// Screenshots of the import and export screens at three widths, light and
// dark: the account settings' rows, the preview dialog, the history and a
// finished import with failed feeds.
//
//   node tools/opml-shots.mjs [output directory]     (default ../test-results/opml-screens)

import { takeShots } from "./shots.mjs";

const opmlFile = (feeds) => `<?xml version="1.0"?><opml version="2.0"><head/><body>
  <outline text="Reading"><outline text="Field Notes" xmlUrl="${feeds}/field-notes.xml"/><outline text="Gazette" xmlUrl="${feeds}/loopback-gazette.xml"/></outline>
  <outline text="Field Notes again" xmlUrl="${feeds}/field-notes.xml"/>
  <outline text="Bad" xmlUrl="not a url"/>
  <outline text="A feed that went away" xmlUrl="${feeds}/went-away.xml"/>
</body></opml>`;

await takeShots({ dir: "opml-screens" }, async ({ page, stack, width, scheme, shoot, signUp }) => {
  await signUp(`opml-shots-${scheme}-${width}@example.test`);
  await shoot("imports-empty", "/imports", () => page.getByText("Run your first import").waitFor());
  const choose = page.getByRole("button", { name: "Choose File" });
  await shoot("account-opml", "/settings/account", () => choose.waitFor());
  const chooser = page.waitForEvent("filechooser");
  await choose.click();
  const buffer = Buffer.from(opmlFile(`http://127.0.0.1:${stack.service.port}/demo/feeds`));
  await (await chooser).setFiles({ name: "my-subscriptions.opml", mimeType: "text/xml", buffer });
  await shoot("preview", null, () => page.getByRole("dialog").waitFor());
  await page.getByRole("button", { name: /^Import \d+ feeds?$/ }).click();
  await page.waitForURL(/\/imports\/.+/);
  await shoot("import-job", null, () => page.getByText("Partial", { exact: true }).waitFor({ timeout: 30_000 }));
  await shoot("imports", "/imports", () => page.getByRole("row", { name: /my-subscriptions/ }).waitFor());
});
