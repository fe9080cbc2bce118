// A feed's site as its search result shows it: the host without a leading "www".

export function displayHost(website: string | null | undefined): string | null {
  const address = website?.trim();
  if (!address) return null;
  let host: string;
  try {
    host = new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(address) ? address : `https://${address}`).hostname;
  } catch {
    return null;
  }
  if (!host) return null;
  return host.startsWith("www.") && host.length > 4 ? host.slice(4) : host;
}
