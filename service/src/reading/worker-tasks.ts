import type { TaskRunner } from "../lib/worker-pool.js";
import { flattenDeepHtml } from "../text/html-depth.js";
import { htmlToText } from "../text/text.js";
import { extractArticlePage } from "./article-page.js";

/** What reading runs on the service's worker threads. */
export const readingTasks = {
  extractArticle: extractArticlePage,
  /** The readable text of an article's HTML. */
  htmlText: (html: string) => htmlToText(flattenDeepHtml(html)),
};

/** The worker threads as reading uses them. */
export type ReadingWorkers = TaskRunner<typeof readingTasks>;
