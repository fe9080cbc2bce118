// The texts of the lists' empty states and invitations.

import type { Subscription } from "@/lib/api/records";
import type { EmptyType } from "./list-route";

export interface EmptyText {
  title: string;
  text: string;
}

export const EMPTY_STATES: Record<EmptyType, EmptyText> = {
  all: { title: "Nothing new right now", text: "New items from your feeds will appear here as they arrive" },
  unread: { title: "You're all caught up!", text: "Check back later for new articles" },
  read: {
    title: "Read articles will appear here",
    text: "Articles you've read will be saved here for future reference",
  },
  saved: { title: "Nothing saved", text: "Save items to come back to later" },
  "saved-unread": { title: "Ready when you are", text: "Everything you've saved, waiting for you" },
  "saved-read": { title: "All caught up here", text: "Revisit your favorite items from this list" },
  search: {
    title: "No articles match your filters",
    text: "Try adjusting your filters to find what you're looking for",
  },
  web: { title: "No new articles", text: "The latest from your sites and blogs will appear here" },
  social: { title: "No new posts", text: "New posts from the accounts you follow will appear here" },
  newsletter: { title: "No new issues", text: "New issues will land here as they arrive" },
};

export interface Invitation extends EmptyText {
  action: string;
  href: string;
}

/** What an inbox type shows to a user with no subscription of that kind. */
export const INVITATIONS: Record<"web" | "social" | "newsletter", Invitation> = {
  web: {
    title: "Add a web feed",
    text: "Subscribe to a site or blog to read its articles here.",
    action: "Discover feeds",
    href: "/discover",
  },
  social: {
    title: "Add a social feed",
    text: "Subscribe to a channel or account to see posts here.",
    action: "Discover feeds",
    href: "/discover",
  },
  newsletter: {
    title: "Add your first newsletter",
    text: "Subscribe to newsletters to see new issues here.",
    action: "Add newsletter",
    href: "/organization/newsletters",
  },
};

/**
 * The invitation an inbox type shows: only to a user who has subscriptions, none of them of that
 * kind (web feeds count plain feeds too).
 */
export function invitationFor(
  kind: keyof typeof INVITATIONS,
  subscriptions: Record<string, Pick<Subscription, "source_type">>,
): Invitation | null {
  const all = Object.values(subscriptions);
  if (all.length === 0) return null;
  const has = all.some((s) =>
    kind === "web" ? s.source_type === "web" || s.source_type === "feed" : s.source_type === kind,
  );
  return has ? null : INVITATIONS[kind];
}
