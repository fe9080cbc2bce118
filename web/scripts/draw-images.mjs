// Draws the small logos the screens show (browsers in the session list, the
// news badge, read-later services). Simple lettermarks made for this project;
// run once and commit the output:  node scripts/draw-images.mjs

import { writeFileSync } from "node:fs";
import path from "node:path";
import sharp from "sharp";

const PUBLIC = path.resolve(import.meta.dirname, "..", "public");

const lettermark = (letter, background, foreground = "#ffffff") =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"><circle cx="32" cy="32" r="30" fill="${background}"/><text x="32" y="42" font-family="Arial, sans-serif" font-size="28" font-weight="700" text-anchor="middle" fill="${foreground}">${letter}</text></svg>\n`;

const browsers = {
  android: ["A", "#3ddc84", "#0b3d1f"],
  chrome: ["C", "#f2b705"],
  edge: ["E", "#1f8ad2"],
  firefox: ["F", "#e66000"],
  opera: ["O", "#cc1b24"],
  safari: ["S", "#1e90ff"],
  generic: ["?", "#7a8691"],
};
for (const [name, [letter, bg, fg]] of Object.entries(browsers)) {
  writeFileSync(path.join(PUBLIC, "browsers", `${name}.svg`), lettermark(letter, bg, fg));
}
writeFileSync(path.join(PUBLIC, "assets", "brands", "google-news.svg"), lettermark("N", "#4285f4"));

const services = {
  cubox: ["C", "#2b6de8"],
  instapaper: ["I", "#222222"],
  raindrop: ["R", "#1988e0"],
  readwise: ["R", "#f5f0e6", "#1c1c1c"],
};
for (const [name, [letter, bg, fg]] of Object.entries(services)) {
  await sharp(Buffer.from(lettermark(letter, bg, fg)))
    .resize(128, 128)
    .webp({ quality: 90 })
    .toFile(path.join(PUBLIC, "assets", "integrations", `${name}.webp`));
}

// The application logo: a "T" with a leaf, light and dark, and the document icon.
const logo = (
  bg,
  fg,
  accent,
) => `<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">
<rect x="16" y="16" width="480" height="480" rx="112" fill="${bg}"/>
<path d="M136 150h240v56H284v186h-56V206h-92z" fill="${fg}"/>
<path d="M300 300c40-70 100-92 116-96-6 56-40 118-116 130z" fill="${accent}"/>
</svg>`;
await sharp(Buffer.from(logo("#f4efe6", "#1d2b36", "#3f8f6b")))
  .png()
  .toFile(path.join(PUBLIC, "assets", "icons", "light.png"));
await sharp(Buffer.from(logo("#1d2b36", "#f4efe6", "#6cc49a")))
  .png()
  .toFile(path.join(PUBLIC, "assets", "icons", "dark.png"));
await sharp(Buffer.from(logo("#1d2b36", "#f4efe6", "#6cc49a")))
  .png()
  .toFile(path.join(PUBLIC, "assets", "favicon.png"));
