import { describe, expect, it } from "vitest";
import { allTopics, FIXED_TOPICS, matchingTopics } from "./topics";

describe("topics", () => {
  it("keeps the fixed buttons first and adds each service topic once", () => {
    const topics = allTopics([
      { slug: "news", name: "News" },
      { slug: "science", name: "Science" },
      { slug: "science", name: "Science again" },
      { slug: "", name: "Nameless" },
    ]);
    expect(topics.map((t) => t.slug)).toEqual([...FIXED_TOPICS.map((t) => t.slug), "science"]);
    expect(allTopics(undefined)).toEqual(FIXED_TOPICS);
  });

  it("suggests at most five topics holding the text", () => {
    const many = Array.from({ length: 8 }, (_, i) => ({ slug: `s${i}`, name: `Science ${i}` }));
    expect(matchingTopics(many, "scien")).toHaveLength(5);
    expect(matchingTopics(FIXED_TOPICS, "CULT").map((t) => t.slug)).toEqual(["society-culture"]);
    expect(matchingTopics(FIXED_TOPICS, "c")).toEqual([]);
  });
});
