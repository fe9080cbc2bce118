"use client";

// The list routes' screens with the split layout's pane composed in: the
// pane shows the reader for the article chosen in the list.

import dynamic from "next/dynamic";
import {
  InboxList,
  InboxTypeList,
  PanePlaceholder,
  SavedList,
  ScopedList,
  SearchList,
  type HeaderSlot,
  type RenderPane,
} from "@/features/articles";
import { ArticlePlaceholder } from "@/components/screens/article-placeholder";

// The reader, the sanitiser it renders through and its menus load when the
// first article is chosen, not with every list; meanwhile the reader's
// skeleton holds the pane.
const ReaderPane = dynamic(() => import("../reader-pane").then((pane) => pane.ReaderPane), {
  ssr: false,
  loading: () => <ArticlePlaceholder />,
});

type ReadState = "all" | "unread" | "read";

const pane: RenderPane = (articleId, close) =>
  articleId ? <ReaderPane articleId={articleId} close={close} /> : <PanePlaceholder />;

export const InboxScreen = () => <InboxList renderPane={pane} />;
export const InboxTypeScreen = () => <InboxTypeList renderPane={pane} />;
export const SearchScreen = ({ header }: { header?: HeaderSlot }) => <SearchList renderPane={pane} header={header} />;
export const SavedScreen = ({ readState }: { readState: ReadState }) => (
  <SavedList readState={readState} renderPane={pane} />
);
export const FeedScreen = ({ readState }: { readState: ReadState }) => (
  <ScopedList kind="feed" readState={readState} renderPane={pane} />
);
export const FolderScreen = ({ readState }: { readState: ReadState }) => (
  <ScopedList kind="folder" readState={readState} renderPane={pane} />
);
export const TagScreen = ({ readState }: { readState: ReadState }) => (
  <ScopedList kind="tag" readState={readState} renderPane={pane} />
);
