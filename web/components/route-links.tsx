import Link from "next/link";

// A placeholder id for the sample feed links: the local server answers any
// id with the feed document, and the page reads it back from the address.
const SAMPLE_FEED = "42";

export function RouteLinks() {
  return (
    <nav aria-label="Pages">
      <ul>
        <li>
          <Link href="/">Start</Link>
        </li>
        <li>
          <Link href="/inbox">Inbox</Link>
        </li>
        <li>
          <Link href={`/feeds/${SAMPLE_FEED}`}>Feed {SAMPLE_FEED}</Link>
        </li>
        <li>
          <Link href={`/feeds/${SAMPLE_FEED}/read`}>Feed {SAMPLE_FEED}, read</Link>
        </li>
      </ul>
    </nav>
  );
}
