// The topics Discover offers: the fixed buttons first, then the service's own.

export interface TopicLike {
  slug: string;
  name: string;
}

export const FIXED_TOPICS: TopicLike[] = [
  { slug: "society-culture", name: "Society & Culture" },
  { slug: "news", name: "News" },
  { slug: "business", name: "Business" },
  { slug: "comedy", name: "Comedy" },
  { slug: "technology", name: "Technology" },
];

/** The fixed topics, then the service's topics that are not among them, each once. */
export function allTopics(fromService: readonly TopicLike[] | undefined): TopicLike[] {
  const seen = new Set(FIXED_TOPICS.map((t) => t.slug));
  const extra = (fromService ?? []).filter((t) => t?.slug && t.name && !seen.has(t.slug) && seen.add(t.slug));
  return [...FIXED_TOPICS, ...extra];
}

/** Up to five topics whose name holds the search text, to suggest above the results. */
export function matchingTopics(topics: readonly TopicLike[], text: string): TopicLike[] {
  const t = text.trim().toLowerCase();
  if (t.length < 2) return [];
  return topics.filter((topic) => topic.name.toLowerCase().includes(t)).slice(0, 5);
}
