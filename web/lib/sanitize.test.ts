// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { sanitizeHtml } from "./sanitize";

describe("sanitizeHtml", () => {
  it.each([
    ['<p onclick="steal()">Hi</p>', "<p>Hi</p>"],
    ['<img src="x" onerror="steal()">', '<img src="x">'],
    ["<script>steal()</script><p>ok</p>", "<p>ok</p>"],
    ['<a href="javascript:steal()">x</a>', "<a>x</a>"],
    ['<iframe src="https://evil.example"></iframe>text', "text"],
    ['<form action="/x"><input name="a"></form>', ""],
    ['<p style="position:fixed">styled</p>', "<p>styled</p>"],
    ['<svg><use href="data:image/svg+xml,<svg onload=alert(1)>"></use></svg>', "<svg></svg>"],
  ])("%s", (input, output) => {
    expect(sanitizeHtml(input)).toBe(output);
  });

  it("keeps what an article needs", () => {
    const article = '<h2>Title</h2><p>Text with <a href="https://site.example/a">a link</a> and <em>emphasis</em>.</p><img src="https://img.example/1.jpg" alt="photo"><blockquote>quote</blockquote>';
    expect(sanitizeHtml(article)).toBe(article);
  });
});
