/**
 * The demo library: a few feeds written for this project and served by the service itself, so a
 * fresh machine with no internet still has something to read, a newsletter and a podcast to play.
 */
import { readFileSync } from "node:fs";
import { reportsOf } from "./events.js";

export interface DemoArticle {
  slug: string;
  /** Empty for posts, which have no title of their own (as on social platforms). */
  title: string;
  author: string;
  hoursAgo: number;
  /** The item's HTML; "{origin}" stands for the service's own origin, filled in when served. */
  html: string;
  /** A demo picture (see images.ts) sent as the item's Media RSS image. */
  image?: string;
  /** Where the item links to, when not its page on the demo site (a video's watch page). */
  link?: string;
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
  /** The feed's language tag; English when absent. */
  language?: string;
  /** The feed's web site, when it lives on a platform rather than on the demo site. */
  website?: string;
  /** A demo picture used as the feed's icon. */
  avatar?: string;
}

const p = (...paras: string[]) => paras.map((t) => `<p>${t}</p>`).join("\n");

/** A feed's reports of the demo world's events, after its own articles. */
const reports = (feed: string): DemoArticle[] =>
  reportsOf(feed).map(({ feed: _, paragraphs, ...article }) => ({ ...article, html: p(...paragraphs) }));

/**
 * Every line of the shared hostile-HTML fixture: an article and a newsletter issue carry them so
 * that the screens can be shown to keep each of them inert.
 */
export const HOSTILE_LINES = readFileSync(new URL("./hostile-html.txt", import.meta.url), "utf8")
  .split("\n")
  .filter((line) => line.trim() !== "");
const HOSTILE_HTML = `<p>Each line below is hostile HTML of a kind feeds and newsletters really carry. None of it may run, navigate, submit or load anything.</p>\n${HOSTILE_LINES.join("\n")}`;

const DIGEST_TOPICS = [
  ["Harbour", "ferries run on the winter timetable from Monday"],
  ["Library", "the reading room stays open late on Thursdays"],
  ["Weather", "a dry week ahead, with frost on the hills"],
  ["Markets", "apple growers report an early harvest"],
  ["Transit", "the night bus gains two stops by the river"],
  ["Science", "volunteers count more swifts than last year"],
  ["Culture", "the small theatre announces a season of new plays"],
  ["Sport", "the rowing club opens its doors to beginners"],
];

const DIGEST_IMAGES = ["harbour-blue", "forest-path", "paper-stack"];

/** Enough items for several pages of 24, one every four hours, with a picture on every third. */
function digestArticles(count: number): DemoArticle[] {
  return Array.from({ length: count }, (_, i) => {
    const n = count - i;
    const [topic, news] = DIGEST_TOPICS[n % DIGEST_TOPICS.length];
    return {
      slug: `digest-${n}`,
      title: `Digest ${n}: ${topic} — ${news}`,
      author: "Digest desk",
      hoursAgo: 3 + i * 4,
      html: p(
        `${topic} news in brief: ${news}. This is item ${n} of the demo digest, which exists so that a list has many pages to scroll through.`,
        "Each digest item is short on purpose. Reading on scroll, paging by cursor and the end of a long list are easiest to try on a feed like this one.",
      ),
      ...(n % 3 === 0 ? { image: DIGEST_IMAGES[(n / 3) % DIGEST_IMAGES.length] } : {}),
    };
  });
}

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
        image: "inbox-dawn",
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
      {
        slug: "hostile-html",
        title: "Hostile HTML sampler",
        author: "The Tarvine team",
        hoursAgo: 120,
        html: HOSTILE_HTML,
      },
      ...reports("field-notes"),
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
        image: "night-desk",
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
      ...reports("loopback-gazette"),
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
        ).replace("</p>", `</p>\n<figure><img src="{origin}/demo/images/forest-path.png" alt="A path through a green wood" width="960" height="540"><figcaption>The picture is part of the article's own text, so the reader shows no separate lead image.</figcaption></figure>`),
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
      ...reports("small-web"),
    ],
  },
  {
    name: "daily-digest",
    title: "Tarvine Daily Digest",
    description: "Many short items, so that a list runs over several pages.",
    topics: ["news"],
    format: "rss",
    folder: "News",
    articles: digestArticles(80),
  },
  {
    name: "social",
    title: "Tarvine Social",
    description: "Posts from the demo library's social account.",
    topics: ["technology"],
    format: "rss",
    folder: null,
    website: "https://mastodon.tarvine.localhost/@tarvine",
    avatar: "avatar-social",
    articles: [
      {
        slug: "post-1",
        title: "",
        author: "@tarvine@mastodon.tarvine.localhost",
        hoursAgo: 1,
        html: p("Good morning from the loopback interface. Today's reading: three feeds, one newsletter and a spoken podcast. #demo"),
        image: "harbour-blue",
      },
      {
        slug: "post-2",
        title: "",
        author: "@tarvine@mastodon.tarvine.localhost",
        hoursAgo: 7,
        html: p(
          "Tip: press <strong>?</strong> anywhere in Tarvine to see every keyboard shortcut.",
          'More on reading calmly in <a href="{origin}/demo/field-notes/unread-is-not-a-debt">Unread is not a debt</a>.',
        ),
      },
      {
        slug: "post-3",
        title: "",
        author: "@tarvine@mastodon.tarvine.localhost",
        hoursAgo: 30,
        html: p("Two pictures from the demo studio: the desk at night and the paper stack by day."),
        image: "night-desk",
      },
      ...reports("social"),
    ],
  },
  {
    name: "videos",
    title: "Tarvine Videos",
    description: "A video channel of the demo library.",
    topics: ["technology"],
    format: "atom",
    folder: null,
    website: "https://www.youtube.com/@tarvine-demo",
    avatar: "avatar-videos",
    articles: [
      {
        slug: "tour",
        title: "A two-minute tour of the reader",
        author: "Tarvine Videos",
        hoursAgo: 4,
        html: p("A short tour of the lists, the reader and the keyboard shortcuts."),
        image: "video-poster",
        link: "https://www.youtube.com/watch?v=tarvineDemo",
      },
    ],
  },
  {
    name: "notas",
    title: "Notas del Bucle",
    description: "Notas breves en español para la biblioteca de demostración.",
    topics: ["society-culture"],
    format: "rss",
    folder: "Reading",
    language: "es",
    articles: [
      {
        slug: "leer-sin-prisa",
        title: "Leer sin prisa",
        author: "Redacción del Bucle",
        hoursAgo: 3,
        html: p(
          "La lectura tranquila empieza por elegir pocas fuentes. Una lista corta se lee entera; una lista larga solo se revisa.",
          "Guarde los artículos que quiera terminar y marque el resto como leído sin remordimiento. El contador de no leídos es una descripción, no una deuda.",
          "Mañana publicaremos una nota sobre las carpetas y sobre cómo ordenar las suscripciones por tema.",
        ),
        image: "paper-stack",
      },
      {
        slug: "carpetas",
        title: "Carpetas para ordenar las suscripciones",
        author: "Redacción del Bucle",
        hoursAgo: 28,
        html: p(
          "Las carpetas agrupan las fuentes por tema. Tres niveles bastan para casi todo el mundo.",
          "Si borra una carpeta, sus fuentes no se pierden: pasan al grupo sin categoría.",
        ),
      },
    ],
  },
  {
    name: "gazette-fr",
    title: "La Gazette du Bouclage",
    description: "Des nouvelles de 127.0.0.1, en français.",
    topics: ["news"],
    format: "atom",
    folder: "News",
    language: "fr",
    articles: [
      {
        slug: "service-local",
        title: "Le service local ouvre ses portes",
        author: "La rédaction",
        hoursAgo: 2,
        html: p(
          "Un service de lecture a ouvert aujourd'hui sur l'interface de bouclage. Il sert des flux, des comptes et des alertes à un seul ordinateur.",
          "Les visiteurs venus d'autres machines ont été poliment refusés à la porte.",
        ),
      },
      {
        slug: "lettres",
        title: "Les lettres d'information ont leur propre adresse",
        author: "La rédaction",
        hoursAgo: 33,
        html: p("Chaque lettre d'information reçoit une adresse à elle, pour ne jamais encombrer votre courrier personnel."),
      },
    ],
  },
];

export const DEMO_NEWSLETTER = {
  title: "The Quiet Inbox",
  articles: [
    {
      slug: "issue-4",
      title: "Issue #4: Hostile HTML sampler",
      author: "The Quiet Inbox",
      hoursAgo: 110,
      html: `<h2>Hostile HTML sampler</h2>${HOSTILE_HTML}`,
    },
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
  /** Show notes, HTML. */
  notes: string;
  /** What the episode says, spoken by eSpeak NG. */
  script: string;
  /** The enclosure's container: Ogg Opus and MP3 for audio, WebM (VP8 and Opus) for video. */
  format: "opus" | "mp3" | "webm";
}

export interface DemoShow {
  name: string;
  title: string;
  artist: string;
  description: string;
  topics: string[];
  /** The demo picture used as the show's artwork (see images.ts). */
  cover: string;
  episodes: DemoEpisode[];
}

/**
 * The demo shows. Their media are spoken and encoded on the machine the first time the service
 * starts (see media.ts), so they are real speech in the formats podcasts use, made from nothing
 * but the texts here.
 */
export const DEMO_SHOWS: DemoShow[] = [
  {
    name: "loopback-radio",
    title: "Loopback Radio",
    artist: "Tarvine Demo Studio",
    description: "A tiny spoken show about reading calmly, made on your own machine by a speech synthesizer.",
    topics: ["technology", "comedy"],
    cover: "cover-radio",
    episodes: [
      {
        n: 3,
        title: "Episode 3: Listening instead of reading",
        hoursAgo: 6,
        format: "opus",
        notes: p(
          "Articles can be read aloud too. This episode explains the narration button and the Up Next queue.",
          "Encoded as Ogg Opus. Try the speed menu: this show remembers its own speed.",
        ),
        script:
          "Welcome to episode three of Loopback Radio. Any article in your reader can be read aloud: press listen, and the narration starts within a second, even for a long piece. Add a few articles and episodes to Up Next, and they play one after another while you do the dishes. That is all for today. Thanks for listening.",
      },
      {
        n: 2,
        title: "Episode 2: One inbox for everything",
        hoursAgo: 80,
        format: "mp3",
        notes: p(
          "Why blogs, newsletters and podcasts belong in one list, and how folders keep it tidy.",
          "Encoded as MP3, the format most shows still publish.",
        ),
        script:
          "This is Loopback Radio, episode two. Blogs, newsletters and podcasts arrive in different places on different schedules. Gathering them in one list changes how you read: you stop checking and start choosing. Folders keep the list tidy, and podcasts live on their own page, so a long show never makes your reading look behind.",
      },
      {
        n: 1,
        title: "Episode 1: Hello from port 39880",
        hoursAgo: 200,
        format: "opus",
        notes: p("Where every show begins: a short hello from the reference service."),
        script:
          "Hello, and welcome to the very first episode of Loopback Radio. Everything you hear was made on this computer, by a speech synthesizer, a few seconds ago. No internet was harmed in the making of this show.",
      },
    ],
  },
  {
    name: "tarvine-screencasts",
    title: "Tarvine Screencasts",
    artist: "Tarvine Demo Studio",
    description: "A video podcast: short clips with narration, to try the player's video mode and full screen.",
    topics: ["technology"],
    cover: "cover-screencasts",
    episodes: [
      {
        n: 1,
        title: "Clip 1: The player goes full screen",
        hoursAgo: 30,
        format: "webm",
        notes: p("A short video episode. Open it on the Now Playing page and press Enter fullscreen."),
        script:
          "This is a video episode. The picture changes colour slowly while I talk, so you can tell the video is playing. Open Now Playing to watch it, and try full screen.",
      },
    ],
  },
];

export const DEMO_ACCOUNT = { email: "demo@tarvine.local", password: "tarvine-demo", name: "Demo Reader" };
