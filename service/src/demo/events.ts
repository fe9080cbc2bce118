/**
 * Events of the demo library's small world, each reported by three or more of its feeds in their
 * own words, so that At a Glance shows stories told by several sources. Written for this project.
 */

export interface EventReport {
  /** The demo feed that carries the report (its `name`). */
  feed: string;
  slug: string;
  title: string;
  author: string;
  hoursAgo: number;
  paragraphs: string[];
  image?: string;
}

const GAZETTE = "Gazette staff";
const NOTES = "The Tarvine team";
const SMALL_WEB = "Small Web Weekly";
const SOCIAL = "@tarvine@mastodon.tarvine.localhost";

export const DEMO_EVENTS: { event: string; reports: EventReport[] }[] = [
  {
    event: "the hilltop observatory reopens for night viewings",
    reports: [
      {
        feed: "loopback-gazette",
        slug: "observatory-reopens",
        title: "Hilltop observatory reopens for night viewings",
        author: GAZETTE,
        hoursAgo: 6,
        image: "night-desk",
        paragraphs: [
          "After two years of repairs the hilltop observatory reopens tonight, with its telescope open to visitors on every clear night. Tickets are free but limited to forty a night.",
          "The dome's new motor turns it in under a minute; the old one needed a quarter of an hour and a strong volunteer.",
        ],
      },
      {
        feed: "field-notes",
        slug: "a-clear-night-at-the-observatory",
        title: "A clear night at the reopened hilltop observatory",
        author: NOTES,
        hoursAgo: 8,
        paragraphs: [
          "We queued for the first night viewing at the reopened hilltop observatory. Saturn's rings through the old telescope were worth every minute in the cold.",
          "Waiting for the clouds to pass is good reading time: the saved list was made for evenings like this one.",
        ],
      },
      {
        feed: "small-web",
        slug: "observatory-own-site",
        title: "The hilltop observatory announced its reopening on its own site",
        author: SMALL_WEB,
        hoursAgo: 10,
        paragraphs: [
          "The hilltop observatory told visitors about its reopening and its night viewings on its own website first, with a feed for cancellations on cloudy nights.",
        ],
      },
      {
        feed: "social",
        slug: "post-observatory",
        title: "",
        author: SOCIAL,
        hoursAgo: 5,
        paragraphs: ["The hilltop observatory reopens tonight: free night viewings through the old telescope. Bring a warm coat. #astronomy"],
      },
    ],
  },
  {
    event: "a storm cuts power across the valley",
    reports: [
      {
        feed: "loopback-gazette",
        slug: "valley-storm-power-cut",
        title: "Storm cuts power to thousands of homes across the valley",
        author: GAZETTE,
        hoursAgo: 16,
        paragraphs: [
          "Gales brought down power lines across the valley overnight, leaving thousands of homes without electricity. Crews expect to restore supply to most streets by the evening.",
        ],
      },
      {
        feed: "field-notes",
        slug: "reading-through-the-power-cut",
        title: "Reading through the valley power cut",
        author: NOTES,
        hoursAgo: 14,
        paragraphs: [
          "When the storm cut power across the valley, the articles saved for later were still there to read on a laptop battery. Saving is worth more than a bookmark on nights like that.",
        ],
      },
      {
        feed: "small-web",
        slug: "home-servers-go-dark",
        title: "Valley storm takes home-hosted websites offline",
        author: SMALL_WEB,
        hoursAgo: 18,
        paragraphs: [
          "Personal sites served from home went dark when the storm cut power across the valley. Their feeds kept the last posts in readers' lists until the power came back.",
        ],
      },
    ],
  },
  {
    event: "browsers agree to show feed links again",
    reports: [
      {
        feed: "small-web",
        slug: "feed-links-return",
        title: "Browsers will show feed links again",
        author: SMALL_WEB,
        hoursAgo: 46,
        paragraphs: [
          "The makers of the major browsers agreed to show a page's feed links in the address bar again. One click will be enough to follow a site.",
        ],
      },
      {
        feed: "loopback-gazette",
        slug: "browser-makers-agree",
        title: "Browser makers agree to bring back feed links",
        author: GAZETTE,
        hoursAgo: 48,
        paragraphs: [
          "Browser makers meeting this week agreed to show feed links in the address bar again, years after the button was removed. The change arrives in the next releases.",
        ],
      },
      {
        feed: "field-notes",
        slug: "feed-links-and-your-list",
        title: "What browser feed links mean for your reading list",
        author: NOTES,
        hoursAgo: 52,
        paragraphs: [
          "Browsers will soon show feed links again. Paste the address of any page with a feed link into Tarvine and it finds the feed for you, as it always has.",
        ],
      },
    ],
  },
  {
    event: "the harbour book fair",
    reports: [
      {
        feed: "loopback-gazette",
        slug: "book-fair-record-crowds",
        title: "Harbour book fair draws record crowds",
        author: GAZETTE,
        hoursAgo: 70,
        image: "harbour-blue",
        paragraphs: [
          "More than nine thousand visitors came to the harbour book fair on its opening weekend, a record for the fair. Sellers ran out of paper bags by Sunday noon.",
        ],
      },
      {
        feed: "field-notes",
        slug: "book-fair-finds",
        title: "Our finds from the harbour book fair",
        author: NOTES,
        hoursAgo: 74,
        paragraphs: [
          "A weekend at the harbour book fair: a bundle of old almanacs, two novels with notes in the margins and a guide to knots. The crowds were the biggest the fair has seen.",
        ],
      },
      {
        feed: "small-web",
        slug: "book-fair-catalogues",
        title: "Harbour book fair sellers put their catalogues online",
        author: SMALL_WEB,
        hoursAgo: 78,
        paragraphs: [
          "Half the sellers at this year's harbour book fair publish their catalogues on small websites of their own, some with a feed of new arrivals.",
        ],
      },
    ],
  },
];

/** The reports a demo feed carries. */
export function reportsOf(feed: string): EventReport[] {
  return DEMO_EVENTS.flatMap((e) => e.reports.filter((r) => r.feed === feed));
}
