import { describe, expect, it } from "vitest";
import { googleNewsAddress, googleNewsEdition, googleNewsTopic } from "./google-news";

describe("googleNewsEdition", () => {
  it.each([
    ["en", "GB", "GB:en", "Google News · UK"],
    ["en", null, "US:en", "Google News"],
    ["en", "US", "US:en", "Google News"],
    ["en", "DE", "US:en", "Google News"],
    ["en-GB", "za", "ZA:en", "Google News · South Africa"],
    ["de", "AT", "AT:de", "Google News · Austria"],
    ["de", "CH", "CH:de", "Google News · Switzerland"],
    ["es", "AR", "AR:es", "Google News · AR"],
    ["es", "US", "US:es", "Google News · United States"],
    ["fr", "CA", "CA:fr", "Google News · Canada"],
    ["pt", "PT", "PT:pt", "Google News · Portugal"],
    ["pt", "BR", "BR:pt", "Google News"],
    ["ja", "US", "JP:ja", "Google News"],
    ["zh", null, "CN:zh", "Google News"],
    ["xx", "GB", "GB:en", "Google News · UK"],
    [null, null, "US:en", "Google News"],
  ])("%s in %s → %s", (language, country, ceid, label) => {
    const edition = googleNewsEdition(language, country);
    expect(edition.ceid).toBe(ceid);
    expect(edition.label).toBe(label);
    expect(`${edition.country}:${edition.language}`).toBe(ceid);
  });
});

describe("googleNewsAddress", () => {
  it("puts the topic and the edition into the query", () => {
    const address = googleNewsAddress("  rail & sea  ", googleNewsEdition("en", "GB"));
    const url = new URL(address!);
    expect(`${url.origin}${url.pathname}`).toBe("https://news.google.com/rss/search");
    expect(Object.fromEntries(url.searchParams)).toEqual({ q: "rail & sea", hl: "en", gl: "GB", ceid: "GB:en" });
    expect(address).toContain("q=rail+%26+sea");
  });

  it("cuts a long topic to 200 characters and refuses an empty one", () => {
    const address = googleNewsAddress("a".repeat(250), googleNewsEdition("en", null));
    expect(new URL(address!).searchParams.get("q")).toBe("a".repeat(200));
    expect(googleNewsAddress("   ", googleNewsEdition("en", null))).toBeNull();
  });
});

describe("googleNewsTopic", () => {
  it.each([
    ["https://news.google.com/rss/search?q=ferries&hl=en", "ferries"],
    ["https://news.google.com/search?q=rail%20strike", "rail strike"],
    ["https://news.google.com/rss/topics/abc?q=x", null],
    ["https://news.google.com/search/more?q=x", null],
    ["https://news.example.com/rss/search?q=x", null],
    ["not an address", null],
  ])("%s → %s", (address, topic) => {
    expect(googleNewsTopic(address)).toBe(topic);
  });

  it("recovers the topic from the address it builds", () => {
    const topic = "Überschwemmung & Fähre";
    expect(googleNewsTopic(googleNewsAddress(topic, googleNewsEdition("de", "AT"))!)).toBe(topic);
  });
});
