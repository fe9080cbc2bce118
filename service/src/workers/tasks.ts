import { feedTasks } from "../feeds/feed-reading.js";
import { opmlTasks } from "../opml/document.js";
import { readingTasks } from "../reading/worker-tasks.js";

/**
 * The jobs the service's worker threads run: everything that parses a document from outside
 * (a feed, a web page, an article's HTML), whose cost its author decides. Each domain declares its
 * own; the pool runs them all.
 */
export const tasks = { ...feedTasks, ...readingTasks, ...opmlTasks };

export type Tasks = typeof tasks;
