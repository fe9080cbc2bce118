import { Readability } from "@mozilla/readability";
import { parseHTML } from "linkedom";
import type { FetchedDocument } from "../feeds/feed-reading.js";
import { decodeDocument } from "../text/text.js";
import { flattenDeepHtml } from "../text/html-depth.js";

/** An article as extracted from its page. */
export interface FullContent {
  title: string | null;
  content: string;
}

/** Picks the article out of a page; relative links and images are made absolute against its address. */
export function extractArticle(html: string, url: string): FullContent | null {
  const { document } = parseHTML(flattenDeepHtml(html));
  // The page's own <base> could point links anywhere; the address it was fetched from decides.
  for (const base of document.querySelectorAll("base")) base.remove();
  const base = document.createElement("base");
  base.setAttribute("href", url);
  document.head?.appendChild(base);
  const article = new Readability(document as unknown as Document).parse();
  const content = article?.content?.trim();
  if (!article || !content || !article.textContent?.trim()) return null;
  return { title: article.title?.trim() || null, content };
}

/** The article of a fetched page, decoded by the charset it declares; runs on a worker thread. */
export function extractArticlePage(page: FetchedDocument): FullContent | null {
  return extractArticle(decodeDocument(Buffer.from(page.bytes.buffer, page.bytes.byteOffset, page.bytes.byteLength), page.contentType), page.url);
}
