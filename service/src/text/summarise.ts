import { htmlToText } from "./text.js";

/**
 * An extractive summary: the article's own most representative sentences, quoted in their order.
 * Nothing is generated or reworded, which is why item records label it "extractive". Sentences are
 * scored by how many of the article's frequent words they carry (common short words left out), with
 * a small bonus for the opening, where articles tend to state their point.
 */
const SUMMARY_SENTENCES = 2;
const MAX_CHARS = 400;
/** Shorter texts are their own summary: repeating two of their three sentences helps nobody. */
const MIN_SENTENCES = 4;

function sentences(text: string, language: string | null): string[] {
  const segmenter = new Intl.Segmenter(language ?? "en", { granularity: "sentence" });
  const out: string[] = [];
  for (const paragraph of text.split("\n")) {
    for (const { segment } of segmenter.segment(paragraph)) {
      const s = segment.trim();
      if (s.length >= 20) out.push(s);
    }
  }
  return out;
}

function words(sentence: string): string[] {
  return (sentence.toLowerCase().match(/\p{L}[\p{L}\p{N}'’-]*/gu) ?? []).filter((w) => w.length > 3);
}

export function extractiveSummary(html: string | null, language: string | null = null): string | null {
  if (!html) return null;
  const all = sentences(htmlToText(html), language);
  if (all.length < MIN_SENTENCES) return null;
  const frequency = new Map<string, number>();
  for (const s of all) for (const w of new Set(words(s))) frequency.set(w, (frequency.get(w) ?? 0) + 1);
  const scored = all.map((s, index) => {
    const ws = words(s);
    const weight = ws.reduce((n, w) => n + (frequency.get(w) ?? 0) - 1, 0);
    const score = ws.length ? weight / Math.sqrt(ws.length) : 0;
    return { s, index, score: score + (index === 0 ? 1 : 0) };
  });
  const chosen: typeof scored = [];
  let length = 0;
  for (const c of [...scored].sort((a, b) => b.score - a.score || a.index - b.index)) {
    if (chosen.length === SUMMARY_SENTENCES) break;
    if (chosen.length > 0 && length + c.s.length > MAX_CHARS) continue;
    chosen.push(c);
    length += c.s.length + 1;
  }
  const summary = chosen
    .sort((a, b) => a.index - b.index)
    .map((c) => c.s)
    .join(" ");
  return summary.length > MAX_CHARS ? `${summary.slice(0, MAX_CHARS - 1).trimEnd()}…` : summary;
}
