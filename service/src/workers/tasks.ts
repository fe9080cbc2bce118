import { readFeedDocument, readFeedLinks } from "../feeds/feed-reading.js";
import { htmlToText } from "../feeds/text.js";
import { flattenDeepHtml } from "../lib/html-depth.js";
import { extractArticlePage } from "../reading/article-page.js";

/**
 * The jobs the service's worker threads run: everything that parses a document from outside
 * (a feed, a web page, an article's HTML), whose cost its author decides.
 */
export const tasks = {
  readFeed: readFeedDocument,
  readFeedLinks,
  extractArticle: extractArticlePage,
  /** The readable text of an article's HTML. */
  htmlText: (html: string) => htmlToText(flattenDeepHtml(html)),
};

export type Tasks = typeof tasks;
