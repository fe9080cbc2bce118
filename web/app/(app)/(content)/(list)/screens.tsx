"use client";

// The list routes' screens with the split layout's pane composed in: the
// pane shows the reader for the article chosen in the list.

import {
  InboxList,
  InboxTypeList,
  SavedList,
  ScopedList,
  SearchList,
  type HeaderSlot,
  type RenderPane,
} from "@/features/articles";
import { ReaderPane } from "../reader-list";

type ReadState = "all" | "unread" | "read";

const pane: RenderPane = (articleId, close) => <ReaderPane articleId={articleId} close={close} />;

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
