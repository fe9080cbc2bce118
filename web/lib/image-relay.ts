// Remote images and link previews never load straight from their hosts: the
// page asks the local server (in the desktop program) or the web host (in a
// browser) to fetch them, keyed by the address itself.

import { isInShell } from "./shell/bridge";

/** The unpadded base64url of the address's UTF-8 bytes. */
export function relayKey(address: string): string {
  const bytes = new TextEncoder().encode(address);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function remoteAddress(address: string | null | undefined): string | null {
  if (!address) return null;
  try {
    const url = new URL(address);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

/**
 * The relay address of a remote image: "/_image/<key>" inside the desktop
 * program, "/images/<key>" in a browser. Null for anything that is not an
 * absolute http(s) address, which is then not shown at all.
 */
export function imageRelayUrl(address: string | null | undefined, inShell: boolean = isInShell()): string | null {
  const remote = remoteAddress(address);
  if (!remote) return null;
  return `${inShell ? "/_image/" : "/images/"}${relayKey(remote)}`;
}

/**
 * The address the player loads an episode or a narration from: inside the
 * desktop program while offline, "/_audio/<key>", where the shell plays the
 * copy it kept ahead of time (or sends the player on to the address itself);
 * otherwise the address as it is.
 */
export function playbackAddress(address: string, offline: boolean, inShell: boolean = isInShell()): string {
  const remote = inShell && offline ? remoteAddress(address) : null;
  return remote ? `/_audio/${relayKey(remote)}` : address;
}

/** The link-preview address of a page (a player, a post): "/unfurl/<key>". */
export function unfurlUrl(address: string | null | undefined): string | null {
  const remote = remoteAddress(address);
  return remote ? `/unfurl/${relayKey(remote)}` : null;
}

/** What a link preview tells about a page: its poster, title and length, and its media. */
export interface LinkPreview {
  url?: string;
  title?: string | null;
  art?: string | null;
  duration?: number | null;
  media?: { type?: string; url?: string }[];
}

/** Fetches a preview by its "/unfurl/<key>" address; any non-2xx answer is a failure. */
export async function fetchPreview(unfurlAddress: string): Promise<LinkPreview> {
  const answer = await fetch(unfurlAddress);
  if (!answer.ok) throw new Error(`preview ${answer.status}`);
  return (await answer.json()) as LinkPreview;
}
