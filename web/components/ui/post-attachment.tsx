/* eslint-disable @next/next/no-img-element -- relayed images; a static export has no image optimiser */

// What a social post carries besides its text: the post it quotes, or else a
// card for the link it shares. Shown in the lists' social layout and in the
// reader's post card.

import { clsx } from "clsx";
import { imageRelayUrl } from "@/lib/image-relay";
import { safeLinkAddress } from "@/lib/link-address";

function text(value: unknown): string | null {
  return typeof value === "string" && value.trim() ? value.trim() : null;
}

function entry(value: unknown): Record<string, unknown> | null {
  return value && typeof value === "object" ? (value as Record<string, unknown>) : null;
}

/**
 * The quoted post (author and text), or else the link card (address, title,
 * description, picture) of a post's platform data; nothing when it has
 * neither or the card's address is not one to open.
 */
export function PostAttachment({ data, compact = false }: { data: Record<string, unknown>; compact?: boolean }) {
  const quote = entry(data.quote);
  if (quote) {
    return (
      <blockquote className="mt-3 rounded-lg border border-line p-3 text-sm">
        <div className="font-medium text-ink">{text(quote.author) ?? ""}</div>
        {text(quote.text) && <p className={clsx("mt-1 text-muted", compact && "line-clamp-2")}>{text(quote.text)}</p>}
      </blockquote>
    );
  }
  const card = entry(data.link_card);
  const address = safeLinkAddress(text(card?.url));
  if (!card || !address) return null;
  const picture = compact ? null : imageRelayUrl(text(card.image));
  return (
    <a
      href={address}
      target="_blank"
      rel="noopener noreferrer"
      className="mt-3 block overflow-hidden rounded-lg border border-line hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
    >
      {picture && <img src={picture} alt="" className="max-h-48 w-full object-cover" />}
      <div className={clsx("text-sm", compact ? "px-3 py-2" : "p-3")}>
        <div className="truncate font-medium text-ink">{text(card.title) ?? address}</div>
        {text(card.description) && (
          <div className={clsx("mt-1 text-muted", compact ? "line-clamp-1" : "line-clamp-2")}>
            {text(card.description)}
          </div>
        )}
      </div>
    </a>
  );
}
