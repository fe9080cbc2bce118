// Reading offline in the desktop program's own WebKit: one step of the offline benchmark, run once
// with the service up ("online": the figures to compare with, and everything read is kept) and
// once after it stopped ("offline": the same steps answered from what the program kept).
//
//   node bench/offline/offline.mjs online|offline <library.json> <pid of tarvine-e2e> <figures.json>
//
// The online run writes its figures and the articles it opened to <figures.json>; the offline run
// reads them, opens the same articles and prints each offline figure next to its goal.

import { readFileSync, writeFileSync } from "node:fs";
import { fixed, line, median } from "../lists/figures.mjs";
import { programBackend } from "../lists/webkit-program.mjs";

const [phase, libraryFile, programPid, figuresFile] = process.argv.slice(2);
if (!["online", "offline"].includes(phase) || !libraryFile || !programPid || !figuresFile) {
  throw new Error("usage: offline.mjs online|offline <library.json> <pid of tarvine-e2e> <figures.json>");
}
const library = JSON.parse(readFileSync(libraryFile, "utf8"));
const items = Number(process.env.BENCH_OFFLINE_ITEMS ?? 1000);
const runs = Number(process.env.BENCH_OFFLINE_RUNS ?? 5);
const backend = programBackend(programPid);
const list = `/feeds/${library.big}`;
const newest = "Item 0 of feed 0";
/** Pixels scrolled per frame, as in the list benchmark. */
const STEP = 120;

/** The same steps in both runs: the list loaded, scrolled to its end, and articles opened. */
async function measure(articles) {
  const loads = [];
  for (let i = 0; i < runs; i++) loads.push(await backend.load(list, "firstRows", newest));
  // Every page of the list, as the reader scrolls through it (online, each page is kept).
  const scroll = await backend.call("scrollList", items - 1, STEP);
  // From the first scrolled frame to the end of the last, waits for the next page included.
  const last = scroll.starts.length - 1;
  const scrollMs = last < 0 ? 0 : scroll.starts[last] + scroll.deltas[last] - scroll.starts[0];
  // From the list, as a reader opens them: the same rows in both runs.
  await backend.load(list, "firstRows", newest);
  const opens = [];
  for (let i = 0; i < runs; i++) opens.push((await backend.call("openArticle", 1 + (i % 5))).ms);
  // Each article's own address in a fresh document, as a link opens it.
  const opened = articles ?? [];
  if (!articles) for (let i = 0; i < runs; i++) opened.push(await backend.call("articleOf", 1 + (i % 5)));
  const coldOpens = [];
  for (const { path, text } of opened) coldOpens.push((await backend.load(path, "articleText", text)).ms);
  return { loads, scrollMs, opens, coldOpens, articles: opened };
}

if (phase === "online") {
  writeFileSync(figuresFile, JSON.stringify(await measure(null)));
} else {
  const online = JSON.parse(readFileSync(figuresFile, "utf8"));
  // The first request finds the service gone; from then on nothing is tried until it is back.
  await backend.load(list, "firstRows", newest);
  const offline = await measure(online.articles);
  const ms = (value) => `${fixed(value)} ms`;
  const against = (label, offlineMs, onlineMs) =>
    line(label, `${ms(offlineMs)} (online ${ms(onlineMs)})`, "as fast as online", offlineMs <= onlineMs * 1.1);
  console.log(
    [
      line("kept article opened from the list, text painted", ms(median(offline.opens)), "< 100 ms", median(offline.opens) < 100),
      line("  the same online", ms(median(online.opens)), "for comparison", null),
      line("kept article at its own address, fresh document", ms(median(offline.coldOpens)), "for comparison", null),
      line("  the same online", ms(median(online.coldOpens)), "for comparison", null),
      against(`kept list of ${items} items, first rows painted`, median(offline.loads), median(online.loads)),
      against(`kept list of ${items} items, scrolled to its end`, offline.scrollMs, online.scrollMs),
      `(medians of ${runs} runs; "as fast as online" counts as met within 10 %; every answer offline came from the program's store)`,
    ].join("\n"),
  );
}
