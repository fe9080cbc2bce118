import { terms } from "./terms.js";

/**
 * Groups articles that report one event into stories by TF-IDF cosine similarity of their words
 * (a title's words count twice, the summary's once), comparing each new article with the stories
 * of the same days. Pure: the caller loads the stories near the new articles and stores the
 * outcome.
 */

/** How similar an article must be to a story to join it. */
export const SAME_EVENT = 0.3;
/** An article joins a story only if published within this long of the story's first or last article. */
export const EVENT_WINDOW_MS = 48 * 3600_000;
/**
 * Stories are looked up by an article's most telling words only: a story sharing none of them
 * cannot come near the threshold, and the common words would make every story a candidate.
 */
const LOOKUP_TERMS = 6;
/** The most words a story keeps to be compared with: its strongest. */
export const MAX_STORY_TERMS = 48;

export type Counts = Map<string, number>;

export interface Article {
  id: string;
  feed_id: string;
  title: string;
  summary: string | null;
  published_at: string;
}

export interface Story {
  key: string;
  first_published_at: string;
  latest_published_at: string;
  /** The feed all the story's articles come from; null once several feeds tell it. */
  feed_id: string | null;
  /** How often each word occurs across the story's articles (title words counted twice). */
  counts: Counts;
}

export interface Outcome {
  /** Article id to the key of the story it belongs to. */
  assigned: Map<string, string>;
  /** The stories made or changed, in their new state. */
  changed: Story[];
  /** The keys among `changed` that are new. */
  created: Set<string>;
}

export function articleCounts(a: Pick<Article, "title" | "summary">): Counts {
  const counts: Counts = new Map();
  for (const w of terms(a.title)) counts.set(w, (counts.get(w) ?? 0) + 2);
  for (const w of terms(a.summary)) counts.set(w, (counts.get(w) ?? 0) + 1);
  return counts;
}

/** A story's strongest words, ties broken by the word, so what is stored does not depend on order. */
export function strongest(counts: Counts, max = MAX_STORY_TERMS): Counts {
  if (counts.size <= max) return counts;
  return new Map([...counts].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1)).slice(0, max));
}

export type Vector = { weights: Map<string, number>; norm: number };

function vector(counts: Counts, idf: (t: string) => number): Vector {
  const weights = new Map<string, number>();
  let sq = 0;
  for (const [t, c] of counts) {
    const w = (1 + Math.log(c)) * idf(t);
    weights.set(t, w);
    sq += w * w;
  }
  return { weights, norm: Math.sqrt(sq) };
}

export function cosine(a: Vector, b: Vector): number {
  if (a.norm === 0 || b.norm === 0) return 0;
  const [small, large] = a.weights.size <= b.weights.size ? [a, b] : [b, a];
  let dot = 0;
  for (const [t, w] of small.weights) dot += w * (large.weights.get(t) ?? 0);
  return dot / (a.norm * b.norm);
}

const ms = (iso: string) => Date.parse(iso);

/**
 * Places each article, oldest first, in the most similar story within the event window, or in a
 * new story keyed by its own id. A story's key never changes, however it grows.
 *
 * A story told by one feed alone does not take more of that feed's articles: a feed repeats its
 * own wording (a daily digest's headings, a column's title), which says nothing about an event.
 * Once another feed has joined, the first feed's follow-ups join too.
 */
export function clusterArticles(nearby: Story[], articles: Article[]): Outcome {
  const sorted = [...articles].sort((a, b) => a.published_at.localeCompare(b.published_at) || a.id.localeCompare(b.id));
  const articleCountsOf = sorted.map((a) => articleCounts(a));

  // Document frequencies over the stories of these days and the new articles.
  const df = new Map<string, number>();
  for (const counts of [...nearby.map((s) => s.counts), ...articleCountsOf]) for (const t of counts.keys()) df.set(t, (df.get(t) ?? 0) + 1);
  const n = nearby.length + sorted.length;
  const idf = (t: string) => Math.log((n + 1) / ((df.get(t) ?? 0) + 1)) + 1;

  const stories = nearby.map((s) => ({ story: { ...s, counts: new Map(s.counts) }, vec: null as Vector | null }));
  const byTerm = new Map<string, Set<number>>();
  const index = (i: number, words: Iterable<string>) => {
    for (const t of words) {
      let set = byTerm.get(t);
      if (!set) byTerm.set(t, (set = new Set()));
      set.add(i);
    }
  };
  stories.forEach((s, i) => index(i, s.story.counts.keys()));

  const assigned = new Map<string, string>();
  const changed = new Set<number>();
  const created = new Set<string>();
  sorted.forEach((article, k) => {
    const counts = articleCountsOf[k];
    const vec = vector(counts, idf);
    const at = ms(article.published_at);
    const telling = [...vec.weights].sort((a, b) => b[1] - a[1]).slice(0, LOOKUP_TERMS);
    const candidates = new Set<number>();
    for (const [t] of telling) for (const i of byTerm.get(t) ?? []) candidates.add(i);
    let best = -1;
    let bestScore = SAME_EVENT;
    for (const i of candidates) {
      const s = stories[i];
      if (s.story.feed_id === article.feed_id) continue;
      if (at < ms(s.story.first_published_at) - EVENT_WINDOW_MS || at > ms(s.story.latest_published_at) + EVENT_WINDOW_MS) continue;
      s.vec ??= vector(s.story.counts, idf);
      const score = cosine(vec, s.vec);
      if (score >= bestScore && (score > bestScore || best < 0)) {
        best = i;
        bestScore = score;
      }
    }
    if (best < 0) {
      best = stories.length;
      stories.push({
        story: { key: article.id, first_published_at: article.published_at, latest_published_at: article.published_at, feed_id: article.feed_id, counts: new Map() },
        vec: null,
      });
      created.add(article.id);
    }
    const s = stories[best];
    if (s.story.feed_id !== article.feed_id) s.story.feed_id = null;
    for (const [t, c] of counts) s.story.counts.set(t, (s.story.counts.get(t) ?? 0) + c);
    if (article.published_at < s.story.first_published_at) s.story.first_published_at = article.published_at;
    if (article.published_at > s.story.latest_published_at) s.story.latest_published_at = article.published_at;
    s.vec = null;
    index(best, counts.keys());
    changed.add(best);
    assigned.set(article.id, s.story.key);
  });
  return {
    assigned,
    changed: [...changed].map((i) => ({ ...stories[i].story, counts: strongest(stories[i].story.counts) })),
    created,
  };
}
