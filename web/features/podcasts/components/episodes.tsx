"use client";

import { Suspense } from "react";
import dynamic from "next/dynamic";
import { EpisodePlaceholders } from "./episode-placeholders";
import type { EpisodeRowsProps } from "./episode-rows";

// Without a `loading` element and with server rendering left on, next/dynamic
// adds no Suspense boundary of its own: the one below shows placeholders of the
// list's own size while the code loads.
const LoadedEpisodeRows = dynamic(() => import("./episode-rows").then((rows) => rows.EpisodeRows));

/**
 * Episode rows, whose code and the show notes' sanitiser load beside the
 * episodes' request rather than before the page can hydrate: the rows are
 * rendered from the list's first render on (with `items` undefined while the
 * request runs), and the placeholders of a loading list stand in while either
 * is on its way.
 */
export function Episodes(props: EpisodeRowsProps) {
  return (
    <Suspense fallback={<EpisodePlaceholders rows={props.loadingRows} />}>
      <LoadedEpisodeRows {...props} />
    </Suspense>
  );
}
