import { describe, expect, it } from "vitest";
import { shortFailureReason } from "./failure-reason";

// The reason phrases of the 58 statuses a failed fetch is described by, as the
// import screen must word them; every other status reads "HTTP <n>".
const PHRASES: Record<number, string> = {
  100: "Continue",
  101: "Switching Protocols",
  102: "Processing",
  103: "Early Hints",
  200: "OK",
  201: "Created",
  202: "Accepted",
  203: "Non Authoritative Information",
  204: "No Content",
  205: "Reset Content",
  206: "Partial Content",
  207: "Multi-Status",
  300: "Multiple Choices",
  301: "Moved Permanently",
  302: "Moved Temporarily",
  303: "See Other",
  304: "Not Modified",
  305: "Use Proxy",
  307: "Temporary Redirect",
  308: "Permanent Redirect",
  400: "Bad Request",
  401: "Unauthorized",
  402: "Payment Required",
  403: "Forbidden",
  404: "Not Found",
  405: "Method Not Allowed",
  406: "Not Acceptable",
  407: "Proxy Authentication Required",
  408: "Request Timeout",
  409: "Conflict",
  410: "Gone",
  411: "Length Required",
  412: "Precondition Failed",
  413: "Request Entity Too Large",
  414: "Request-URI Too Long",
  415: "Unsupported Media Type",
  416: "Requested Range Not Satisfiable",
  417: "Expectation Failed",
  418: "I'm a teapot",
  419: "Insufficient Space on Resource",
  420: "Method Failure",
  421: "Misdirected Request",
  422: "Unprocessable Entity",
  423: "Locked",
  424: "Failed Dependency",
  426: "Upgrade Required",
  428: "Precondition Required",
  429: "Too Many Requests",
  431: "Request Header Fields Too Large",
  451: "Unavailable For Legal Reasons",
  500: "Internal Server Error",
  501: "Not Implemented",
  502: "Bad Gateway",
  503: "Service Unavailable",
  504: "Gateway Timeout",
  505: "HTTP Version Not Supported",
  507: "Insufficient Storage",
  511: "Network Authentication Required",
};

const SPECIAL: Record<number, string> = {
  403: "Forbidden",
  404: "Not found",
  410: "Feed removed",
  429: "Rate limited",
  522: "Server unavailable",
  525: "SSL handshake failed",
};

describe("shortFailureReason", () => {
  it("words every HTTP status from the phrase table, the special cases first, else HTTP <n>", () => {
    for (let status = 100; status < 600; status += 1) {
      const expected = SPECIAL[status] ?? PHRASES[status] ?? `HTTP ${status}`;
      expect(shortFailureReason(`fetch ended with status ${status}`), String(status)).toBe(expected);
    }
  });

  it.each([
    ["Client error '404 Not Found' for url 'https://a.test/feed'", "Not found"],
    ["Server error '502 Bad Gateway' for url 'https://a.test/'", "Bad Gateway"],
    ["Client error '410' for url 'https://a.test/' (status 410)", "Feed removed"],
    ["status 503", "Service Unavailable"],
    ["status 599", "HTTP 599"],
    // Four digits are no status.
    ["status 5030 exceeded", "status 5030 exceeded"],
    ["httpx.ConnectError: All connection attempts failed", "Connection failed"],
    ["[Errno 8] nodename nor servname provided, or not known", "DNS lookup failed"],
    ["Connection refused by peer", "Connection refused"],
    ["ReadTimeout: request timeout after 30s", "Request timeout"],
    ["TooManyRedirects: Exceeded maximum allowed redirects.", "Too many redirects"],
    ["DecodingError: bad gzip", "Response decoding failed"],
    ["[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed", "SSL certificate error"],
    ["ssl error: certificate_expired", "SSL certificate expired"],
    ["SSL: HOSTNAME_MISMATCH for a.test", "SSL hostname mismatch"],
    ["SSL handshake failed", "SSL handshake failed"],
    ["does not appear to be a valid RSS/Atom feed", "Invalid feed format"],
    ["no_feed_data", "No feed data"],
    ["Parser said no_entries", "Empty feed"],
    ["Feed too large (12 MB)", "Feed too large"],
    ["Invalid URL format", "Invalid URL"],
    ["Only HTTP and HTTPS URLs are supported", "Invalid URL scheme"],
    ["Addresses on localhost cannot be fetched", "URL not allowed"],
    ["This address is not allowed", "URL not allowed"],
    ['new row violates check constraint "feeds_website_check"', "Invalid website URL"],
    ["Service unavailable, try later", "Service unavailable"],
    ["The database reported an error", "Database error"],
    ["Error: boom (details)", "boom"],
    ["Error: first line (x)\nsecond line", "first line"],
    ["(only a parenthesis)", "Unknown error"],
    ["", "Unknown error"],
    [null, "Unknown error"],
  ])("%j reads %j", (error, reason) => {
    expect(shortFailureReason(error)).toBe(reason);
  });
});
