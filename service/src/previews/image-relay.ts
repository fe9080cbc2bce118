import type { FeedFetcher } from "../feeds/fetcher.js";

export type RelayedImage = { bytes: Buffer; type: string } | "missing" | "unreachable";

/** What an answer that names no usable picture type is labelled: a picture, never a document. */
const DEFAULT_IMAGE_TYPE = "image/jpeg";

/** An HTTP token (RFC 9110): what a media type's subtype is made of. */
const TOKEN = /^[A-Za-z0-9!#$%&'*+.^_`|~-]+$/;

/**
 * The type a relayed picture is labelled with, as the desktop program's relay labels it:
 * "image/<subtype>" when the remote server named a picture type (its parameters dropped), else
 * "image/jpeg" (no type, HTML, XML, script, a list of types), so no remote answer can become a
 * document of the service's origin by its type.
 */
export function imageContentType(remote: string): string {
  // A list ("image/png, text/html") is read by browsers as its last type: never a picture here.
  if (!remote || !/^[\t\x20-\x7e]*$/.test(remote) || remote.includes(",")) return DEFAULT_IMAGE_TYPE;
  const media = remote.split(";")[0].trim();
  const slash = media.indexOf("/");
  if (slash < 0 || media.slice(0, slash).toLowerCase() !== "image" || !TOKEN.test(media.slice(slash + 1))) return DEFAULT_IMAGE_TYPE;
  return `image/${media.slice(slash + 1).toLowerCase()}`;
}

/** A remote picture fetched for a page through the guarded fetcher; an error status counts as missing. */
export async function relayImage(fetcher: FeedFetcher, url: string): Promise<RelayedImage> {
  try {
    const res = await fetcher.fetch(url);
    if (res.status >= 400) return "missing";
    return { bytes: res.bytes, type: imageContentType(res.contentType) };
  } catch {
    return "unreachable";
  }
}
