import { readFeedDocument, readFeedLinks } from "../feeds/feed-reading.js";
import { htmlToText } from "../text/text.js";
import { ApiError } from "../lib/errors.js";
import { flattenDeepHtml } from "../text/html-depth.js";
import { readOpml } from "../opml/document.js";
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
  /** The feeds an OPML file lists; null when it is no OPML document. */
  readOpml(text: string) {
    try {
      return readOpml(text);
    } catch (err) {
      if (err instanceof ApiError) return null;
      throw err;
    }
  },
};

export type Tasks = typeof tasks;
