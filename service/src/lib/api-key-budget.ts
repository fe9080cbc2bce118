/**
 * What one personal API key may do: a script that syncs a library makes many requests in a burst,
 * so the plugin's own default (ten a day) would make keys useless; this still stops a runaway loop.
 */
export const API_KEY_RATE_LIMIT = { enabled: true, timeWindow: 60_000, maxRequests: 600 };
