"use client";

import { useState, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { usePreferences } from "@/lib/api/preferences";
import { useSession } from "@/lib/auth/session";
import { useCatalogList, useCatalogSearch, type CatalogEntry } from "../api/catalog";
import { useDebounced } from "../hooks/use-debounced";
import { useSubscribeFlow } from "../hooks/use-subscribe-flow";
import { isFeedAddress } from "../lib/address";
import { EntryDetail, type DetailTarget } from "./entry-detail";
import { EntrySection } from "./entry-card";
import { GoogleNewsEntry } from "./google-news-entry";
import { SearchField } from "./search-field";
import { SubscribePanel } from "./subscribe-panel";

/**
 * The start screen of a library with no feeds and no podcasts: popular
 * entries, search, an address or an OPML file (`opmlImport`, which the
 * subscription-list feature provides).
 */
export function WelcomeScreen({ opmlImport }: { opmlImport?: ReactNode }) {
  const { data: session } = useSession();
  const { data: preferences } = usePreferences(Boolean(session?.user));
  const [text, setText] = useState("");
  const [detail, setDetail] = useState<DetailTarget | null>(null);
  const [fromUrl, setFromUrl] = useState(false);
  const flow = useSubscribeFlow(null);
  const words = useDebounced(isFeedAddress(text) ? "" : text.trim(), 250);
  const search = useCatalogSearch(words ? { q: words, language: null, tag: null, limit: 20 } : null);
  const open = (entry: CatalogEntry) => setDetail({ kind: entry.type, id: entry.id, entry });

  return (
    <div>
      <p className="mb-6 text-muted">Find outlets and podcasts to follow</p>
      <form
        className="mb-6"
        onSubmit={(event) => {
          event.preventDefault();
          if (isFeedAddress(text)) void flow.start(text);
        }}
      >
        <SearchField
          label="Search or paste a URL to get started"
          placeholder="Search or paste a URL..."
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
      </form>
      {isFeedAddress(text) && flow.state.kind === "idle" && (
        <p className="-mt-4 mb-6 text-sm text-muted">Press Enter to subscribe to this address.</p>
      )}
      <div className="mb-6 empty:hidden">{!fromUrl && <SubscribePanel flow={flow} />}</div>
      {words ? <WelcomeResults search={search} onOpen={open} /> : <Popular onOpen={open} />}
      <GoogleNewsEntry
        topic={isFeedAddress(text) ? "" : text}
        language={preferences?.resolved_language}
        country={preferences?.country}
        onSubscribe={(address) => void flow.start(address)}
      />
      <div className="flex flex-wrap items-center gap-3 border-t border-line pt-6">
        <Button variant="secondary" onClick={() => setFromUrl(true)}>
          Subscribe from URL
        </Button>
        {opmlImport}
      </div>
      <SubscribeFromUrl open={fromUrl} onOpenChange={setFromUrl} />
      <EntryDetail target={detail} folderId={null} topicName={(slug) => slug} onClose={() => setDetail(null)} />
    </div>
  );
}

function WelcomeResults({
  search,
  onOpen,
}: {
  search: ReturnType<typeof useCatalogSearch>;
  onOpen(entry: CatalogEntry): void;
}) {
  if (search.error && !search.data) {
    return (
      <p role="alert" className="mb-8 text-sm text-danger">
        Search failed
      </p>
    );
  }
  const entries = search.data?.data;
  if (entries && entries.length === 0) {
    return (
      <div className="mb-8 rounded-xl border border-dashed border-line p-6 text-center">
        <p className="font-medium text-ink">No results found</p>
        <p className="mt-1 text-sm text-muted">Try different keywords</p>
      </div>
    );
  }
  return <EntrySection title="Results" entries={entries} isLoading={search.isLoading} failed={false} onOpen={onOpen} />;
}

function Popular({ onOpen }: { onOpen(entry: CatalogEntry): void }) {
  const outlets = useCatalogList("outlets");
  const podcasts = useCatalogList("podcasts");
  const settled = outlets.data && podcasts.data;
  if (settled && !outlets.data?.data?.length && !podcasts.data?.data?.length) {
    return <p className="mb-8 text-sm text-muted">No popular feeds right now</p>;
  }
  return (
    <>
      <EntrySection
        title="Popular Outlets"
        entries={outlets.data?.data?.slice(0, 6)}
        isLoading={outlets.isLoading}
        failed={Boolean(outlets.error)}
        onOpen={onOpen}
      />
      <EntrySection
        title="Popular Podcasts"
        entries={podcasts.data?.data?.slice(0, 6)}
        isLoading={podcasts.isLoading}
        failed={Boolean(podcasts.error)}
        onOpen={onOpen}
      />
    </>
  );
}

/** "Subscribe from URL": the subscribe-by-address flow in a dialog. */
function SubscribeFromUrl({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const [address, setAddress] = useState("");
  const flow = useSubscribeFlow(null);
  const valid = isFeedAddress(address);
  const close = (next: boolean) => {
    if (!next) {
      setAddress("");
      flow.reset();
    }
    onOpenChange(next);
  };
  return (
    <Dialog
      open={open}
      onOpenChange={close}
      sheet
      title="Subscribe from URL"
      description="Paste the address of a site or a feed."
      footer={
        <Button type="submit" form="subscribe-from-url" disabled={!valid || flow.state.kind === "working"}>
          Subscribe
        </Button>
      }
    >
      <form
        id="subscribe-from-url"
        onSubmit={(event) => {
          event.preventDefault();
          if (valid) void flow.start(address);
        }}
        className="space-y-4"
      >
        <label className="block text-sm">
          <span className="mb-1 block font-medium text-ink">Address</span>
          <input
            type="text"
            inputMode="url"
            autoComplete="off"
            spellCheck={false}
            value={address}
            onChange={(event) => setAddress(event.target.value)}
            placeholder="https://example.com/feed"
            className="block w-full rounded-lg border border-line bg-raised px-3 py-2 text-ink placeholder:text-muted focus:border-accent focus:outline-none"
          />
        </label>
        <SubscribePanel flow={flow} />
      </form>
    </Dialog>
  );
}
