import { describe, expect, it } from "vitest";
import { failureWords, notAFeedWords } from "./failure-words.js";
import { FetchError } from "./fetcher.js";
import { FeedReadError } from "./intake.js";

describe("failure words", () => {
  it.each([
    [new FetchError("status 404", 404), "The site answered 404 Not Found"],
    [new FetchError("status 429", 429), "The site answered 429 Too Many Requests"],
    [new FetchError("status 599", 599), "The site answered 599"],
    [new FetchError("All connection attempts failed", undefined, "CERT_HAS_EXPIRED"), "Certificate expired"],
    [new FetchError("All connection attempts failed", undefined, "DEPTH_ZERO_SELF_SIGNED_CERT"), "Certificate is self-signed"],
    [new FetchError("All connection attempts failed", undefined, "ERR_TLS_CERT_ALTNAME_INVALID"), "Certificate is for a different site"],
    [new FetchError("All connection attempts failed", undefined, "ERR_SSL_WRONG_VERSION_NUMBER"), "The site's certificate could not be checked"],
    [new FetchError("request timeout", undefined, "ETIMEDOUT"), "Timed out after 15 s"],
    [new FetchError("connection refused", undefined, "ECONNREFUSED"), "The site refused the connection"],
    [new FetchError("DNS lookup failed"), "The site's address could not be found"],
    [new FetchError("URL not allowed: private IP address"), "The address is not allowed: it leads to a private network"],
    [new FetchError("Feed too large"), "The feed is larger than 5 MB"],
    [new FetchError("TooManyRedirects"), "The address redirects too many times"],
    [new FetchError("All connection attempts failed", undefined, "EPROTO"), "The site could not be reached"],
    [new FeedReadError("The feed took too long to read"), "The feed took too long to read"],
  ])("words %s", (err, words) => {
    expect(failureWords(err)).toBe(words);
  });

  it.each([
    ["text/html; charset=utf-8", "<p>hi</p>", "Not a feed: the address returned a web page"],
    ["application/octet-stream", "  <!DOCTYPE html><html>", "Not a feed: the address returned a web page"],
    ["application/json", '{"hello": 1}', "Not a feed: the address returned something other than RSS, Atom or JSON Feed"],
  ])("tells a %s document that is no feed", (type, body, words) => {
    expect(notAFeedWords(type, body)).toBe(words);
  });
});
