import { describe, expect, it } from "vitest";
import { imageRelayUrl, playbackAddress, relayKey, unfurlUrl } from "./image-relay";

describe("relay addresses", () => {
  it.each([
    ["http://example.org/x.html", "aHR0cDovL2V4YW1wbGUub3JnL3guaHRtbA"],
    // Multi-byte characters are encoded as their UTF-8 bytes; "-" and "_" replace "+" and "/".
    ["https://bücher.example/ä?x=>>?", "aHR0cHM6Ly9iw7xjaGVyLmV4YW1wbGUvw6Q_eD0-Pj8"],
  ])("%s", (address, key) => {
    expect(relayKey(address)).toBe(key);
  });

  it.each([
    ["https://img.example/a.png", true, `/_image/${relayKey("https://img.example/a.png")}`],
    ["https://img.example/a.png", false, `/images/${relayKey("https://img.example/a.png")}`],
    ["data:image/png;base64,AAAA", true, null],
    ["/relative.png", true, null],
    ["javascript:alert(1)", false, null],
    [null, true, null],
  ])("image %s (shell %s)", (address, inShell, expected) => {
    expect(imageRelayUrl(address, inShell)).toBe(expected);
  });

  const episode = "https://cdn.example/ep 1.mp3";
  it.each([
    // Offline in the shell the kept copy is asked for, under the parser's form of the address.
    [episode, true, true, `/_audio/${relayKey("https://cdn.example/ep%201.mp3")}`],
    // Online, or in a browser, the player loads the address itself.
    [episode, false, true, episode],
    [episode, true, false, episode],
    ["blob:http://localhost/abc", true, true, "blob:http://localhost/abc"],
  ])("plays %s (offline %s, shell %s)", (address, offline, inShell, expected) => {
    expect(playbackAddress(address, offline, inShell)).toBe(expected);
  });

  it("previews only http(s) pages", () => {
    expect(unfurlUrl("https://vimeo.com/1")).toBe(`/unfurl/${relayKey("https://vimeo.com/1")}`);
    expect(unfurlUrl("file:///etc/passwd")).toBeNull();
  });
});
