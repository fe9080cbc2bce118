// The reader's public face: the full-height route's address and item request,
// the reader itself (the route and the split pane load it on demand), and
// what it needs from the list and the player.

export { useArticleRoute } from "./hooks/use-article-route";
export { ArticleReader, type ArticleReaderProps } from "./components/article-reader";
export type { ReaderList } from "./lib/reader-list";
export type { NarrationEntry, NarrationPlayer } from "./lib/narration";
export { compactTime } from "./lib/compact-time";
export type { ReadLaterMenu } from "./lib/read-later";
