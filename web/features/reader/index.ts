// The reader's public face: the full-height route, the reader for the split
// pane, and what it needs from the list and the player.

export { ArticleRoute } from "./components/article-route";
export { ArticleReader, type ArticleReaderProps } from "./components/article-reader";
export type { ReaderList } from "./lib/reader-list";
export type { NarrationEntry, NarrationPlayer } from "./lib/narration";
export { compactTime } from "./lib/compact-time";
export type { ReadLaterMenu } from "./lib/read-later";
