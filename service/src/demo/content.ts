/**
 * The demo library: a few feeds written for this project and served by the service itself, so a
 * fresh machine with no internet still has something to read, a newsletter and a podcast to play.
 */
export interface DemoArticle {
  slug: string;
  title: string;
  author: string;
  hoursAgo: number;
  html: string;
}

export interface DemoFeed {
  name: string;
  title: string;
  description: string;
  /** Topic slugs the discovery catalogue files this feed under. */
  topics: string[];
  format: "rss" | "atom" | "json";
  folder: string | null;
  articles: DemoArticle[];
}

const p = (...paras: string[]) => paras.map((t) => `<p>${t}</p>`).join("\n");

export const DEMO_FEEDS: DemoFeed[] = [
  {
    name: "field-notes",
    title: "Tarvine Field Notes",
    description: "Short notes on reading well, written for the Tarvine demo library.",
    topics: ["technology", "society-culture"],
    format: "rss",
    folder: "Reading",
    articles: [
      {
        slug: "one-inbox",
        title: "One inbox for everything you follow",
        author: "The Tarvine team",
        hoursAgo: 2,
        html: p(
          "Blogs, newsletters and podcasts arrive in different places and on different schedules. Gathering them in one list changes how you read: you stop checking and start choosing.",
          "Every item in this demo library was written for the demo and is served by the reference service on your own machine. Nothing here needs the internet.",
          "Try the keyboard: <strong>J</strong> and <strong>K</strong> move between articles, <strong>S</strong> saves one for later, and <strong>V</strong> opens the original.",
        ),
      },
      {
        slug: "unread-is-not-a-debt",
        title: "Unread is not a debt",
        author: "The Tarvine team",
        hoursAgo: 9,
        html: p(
          "An unread count is a description, not an obligation. When a number grows past what you could read in a sitting, mark the folder read and keep only what you saved.",
          "The sidebar counts only articles; podcast episodes have their own place, so a long show never makes your reading look behind.",
        ),
      },
      {
        slug: "folders-three-deep",
        title: "Why folders stop at three levels",
        author: "The Tarvine team",
        hoursAgo: 26,
        html: p(
          "Deep trees feel organised and read badly. Three levels are enough for a topic, a subtopic and a handful of sources, and the sidebar stays readable on a small window.",
          "Deleting a folder never deletes a feed: its subfolders move to the top and its feeds wait under Uncategorized.",
        ),
      },
      {
        slug: "saving-for-later",
        title: "Saving for later, and actually reading later",
        author: "The Tarvine team",
        hoursAgo: 50,
        html: p(
          "A saved list works when it is small. Save what you mean to finish, add a note about why, and clear the list once a week.",
          "Notes stay with the article and are searchable, so the reason you saved something is there when you come back to it.",
        ),
      },
      {
        slug: "reading-offline",
        title: "What happens when the network goes away",
        author: "The Tarvine team",
        hoursAgo: 75,
        html: p(
          "The desktop program notices when the service stops answering, shows that it is offline, and checks every few seconds until the service is back. Then every list refreshes by itself.",
          "You can try it now: stop the reference service, watch the banner, start it again.",
        ),
      },
    ],
  },
  {
    name: "loopback-gazette",
    title: "The Loopback Gazette",
    description: "News from 127.0.0.1, an Atom feed for the demo library.",
    topics: ["news", "technology"],
    format: "atom",
    folder: "News",
    articles: [
      {
        slug: "local-service-opens",
        title: "Local service opens its doors on port 39880",
        author: "Gazette staff",
        hoursAgo: 1,
        html: p(
          "A reading service opened today on the loopback interface, serving feeds, accounts and alerts to exactly one computer. Visitors from other machines were turned away at the door.",
          "“We like it quiet,” said a spokesperson, before answering a health check in under a millisecond.",
        ),
      },
      {
        slug: "refresher-keeps-time",
        title: "Refresher keeps time, asks politely",
        author: "Gazette staff",
        hoursAgo: 14,
        html: p(
          "The feed refresher visits each subscription on a schedule and asks whether anything changed since last time. Most of the time the answer is no, and nobody has to send the whole feed again.",
          "When a feed fails, the refresher writes down why and tries again later; the next success wipes the slate clean.",
        ),
      },
      {
        slug: "private-addresses",
        title: "Fetcher declines to visit private addresses",
        author: "Gazette staff",
        hoursAgo: 40,
        html: p(
          "Asked to subscribe to a page on a private network, the service's fetcher politely refused. Only its own demo host is exempt, which is how you are reading this.",
        ),
      },
    ],
  },
  {
    name: "small-web",
    title: "Small Web Weekly",
    description: "A JSON Feed about small, personal websites.",
    topics: ["technology", "society-culture"],
    format: "json",
    folder: "Reading",
    articles: [
      {
        slug: "personal-sites",
        title: "Personal sites are having a moment",
        author: "Small Web Weekly",
        hoursAgo: 5,
        html: p(
          "A personal site with a feed is the most durable way to publish: no account to lose, no algorithm to please, and every reader decides for themselves when to visit.",
        ),
      },
      {
        slug: "feeds-are-plain-text",
        title: "Feeds are just text, and that is the point",
        author: "Small Web Weekly",
        hoursAgo: 30,
        html: p(
          "RSS, Atom and JSON Feed are small formats anyone can write by hand. This feed is JSON; the one beside it is Atom; the first is RSS. The reader does not mind which.",
        ),
      },
    ],
  },
];

export const DEMO_NEWSLETTER = {
  title: "The Quiet Inbox",
  articles: [
    {
      slug: "issue-3",
      title: "Issue #3: Fewer, better subscriptions",
      author: "The Quiet Inbox",
      hoursAgo: 20,
      html: `<h2>Fewer, better subscriptions</h2>${p(
        "Hello again. This week: an experiment. Unsubscribe from one newsletter you skim and keep the one you read to the end.",
        "Newsletters in Tarvine get their own address, so they never crowd your personal mail.",
      )}<p>— The Quiet Inbox</p>`,
    },
    {
      slug: "issue-2",
      title: "Issue #2: Reading at the same hour",
      author: "The Quiet Inbox",
      hoursAgo: 190,
      html: `<h2>Reading at the same hour</h2>${p("A habit is easier than a resolution. Pick an hour and let the inbox wait until then.")}`,
    },
  ] satisfies DemoArticle[],
};

export interface DemoEpisode {
  n: number;
  title: string;
  hoursAgo: number;
  notes: string;
  /** Frequencies of the tones that make up the generated audio. */
  tones: number[];
}

export const DEMO_PODCAST = {
  name: "signal-tones",
  title: "Signal Tones",
  artist: "Tarvine Demo Studio",
  description: "A tiny demo podcast whose episodes are a few seconds of generated tones.",
  topics: ["technology", "comedy"],
  episodes: [
    { n: 3, title: "Episode 3: A major chord", hoursAgo: 6, notes: "Three notes, one after another.", tones: [261.63, 329.63, 392.0] },
    { n: 2, title: "Episode 2: Call and answer", hoursAgo: 80, notes: "Two tones taking turns.", tones: [440, 554.37, 440, 554.37] },
    { n: 1, title: "Episode 1: The test tone", hoursAgo: 200, notes: "Where every show begins.", tones: [440, 440] },
  ] satisfies DemoEpisode[],
};

export const DEMO_ACCOUNT = { email: "demo@tarvine.local", password: "tarvine-demo", name: "Demo Reader" };
