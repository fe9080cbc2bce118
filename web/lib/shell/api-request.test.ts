import { describe, expect, it } from "vitest";
import { buildShellRequest, decodeShellResponse } from "./api-request";

const bytes = (text: string) => Array.from(new TextEncoder().encode(text));

describe("buildShellRequest", () => {
  it("passes only the session, captcha and language headers, and the data as JSON", async () => {
    const req = await buildShellRequest({
      path: "/v1/items?limit=5",
      method: "patch",
      headers: {
        "Content-Type": "application/json",
        Authorization: "Bearer leak",
        "X-Session-ID": "s1",
        "x-captcha-response": "cap",
        "X-Other": "no",
      },
      data: { is_read: true },
      language: "de-DE",
    });
    expect(req).toEqual({
      path: "/v1/items?limit=5",
      method: "PATCH",
      headers: { "X-Session-ID": "s1", "x-captcha-response": "cap", "Accept-Language": "de-DE" },
      body: '{"is_read":true}',
    });
  });

  it.each([
    ["a string unchanged", "raw text", "raw text"],
    ["no data", undefined, undefined],
    ["null", null, undefined],
    ["an empty object", {}, "{}"],
  ])("sends %s", async (_label, data, body) => {
    const req = await buildShellRequest({ path: "/v1/x", method: "POST", data });
    expect(req.body).toBe(body);
    expect(req).not.toHaveProperty("multipart");
  });

  it("turns a form into parts in order: text, named file, unnamed blob", async () => {
    const form = new FormData();
    form.append("title", "My feeds");
    form.append("file", new File([new Uint8Array([0, 255, 10])], "feeds.opml", { type: "text/x-opml" }));
    form.append("raw", new Blob(["hi"]));
    const req = await buildShellRequest({ path: "/v1/opml/upload", method: "POST", data: form });
    expect(req.body).toBeUndefined();
    expect(req.multipart).toEqual([
      { name: "title", text: "My feeds" },
      { name: "file", content_type: "text/x-opml", data_b64: "AP8K", filename: "feeds.opml" },
      // A blob appended to a form becomes a file named "blob": the name goes along, as a browser would send it.
      { name: "raw", content_type: "application/octet-stream", data_b64: "aGk=", filename: "blob" },
    ]);
  });
});

describe("decodeShellResponse", () => {
  const response = (content_type: string, body: number[], headers: Record<string, string> = {}) => ({
    status: 200,
    content_type,
    headers,
    body,
  });

  it("parses a JSON body and exposes the content type as a header", () => {
    const decoded = decodeShellResponse(
      response("application/json; charset=utf-8", bytes('{"a":"é"}'), { "Retry-After": "3" }),
    );
    expect(decoded.data).toEqual({ a: "é" });
    expect(decoded.headers).toEqual({ "retry-after": "3", "content-type": "application/json; charset=utf-8" });
  });

  it.each([
    ["an empty JSON body as text", "application/json", [], "json", ""],
    ["plain text", "text/plain", bytes("héllo"), "json", "héllo"],
    ["JSON even when a blob was asked for", "application/json", bytes("[1]"), "blob", [1]],
  ] as const)("decodes %s", (_label, type, body, kind, expected) => {
    expect(decodeShellResponse(response(type, [...body]), kind).data).toEqual(expected);
  });

  it("makes a blob when asked for one", async () => {
    const decoded = decodeShellResponse(response("text/x-opml", [60, 111, 62]), "blob");
    const blob = decoded.data as Blob;
    expect(blob.type).toBe("text/x-opml");
    expect(await blob.text()).toBe("<o>");
  });
});
