/** The address inside a preview or image-relay key: unpadded base64url of its UTF-8 bytes; only http(s). */
export function decodeKey(key: string): string | null {
  if (!/^[A-Za-z0-9_-]+={0,2}$/.test(key) || key.length > 4096) return null;
  const text = Buffer.from(key, "base64url").toString("utf8");
  try {
    const u = new URL(text);
    return u.protocol === "http:" || u.protocol === "https:" ? u.toString() : null;
  } catch {
    return null;
  }
}
