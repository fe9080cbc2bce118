/**
 * The discovery catalogue's own outlets and podcasts: invented publications written for this
 * project, each served as a real feed by the service itself (see feeds.ts), so that browsing and
 * subscribing from the catalogue work on a machine with no internet.
 */

/** Topics the catalogue files entries under; the first five are the screen's fixed buttons. */
export const CATALOG_TOPICS: Record<string, string> = {
  "society-culture": "Society & Culture",
  news: "News",
  business: "Business",
  comedy: "Comedy",
  technology: "Technology",
  science: "Science",
  sports: "Sports",
  "food-drink": "Food & Drink",
  travel: "Travel",
  health: "Health",
  arts: "Arts",
};

export interface CatalogArticle {
  title: string;
  text: string;
}

export interface CatalogOutlet {
  slug: string;
  name: string;
  description: string;
  language: string;
  tags: string[];
  format: "rss" | "atom";
  articles: CatalogArticle[];
}

export interface CatalogEpisode {
  title: string;
  notes: string;
}

export interface CatalogShow {
  slug: string;
  title: string;
  artist: string;
  description: string;
  language: string;
  tags: string[];
  episodes: CatalogEpisode[];
}

const a = (title: string, text: string): CatalogArticle => ({ title, text });
const e = (title: string, notes: string): CatalogEpisode => ({ title, notes });

export const CATALOG_OUTLETS: CatalogOutlet[] = [
  {
    slug: "meridian-ledger",
    name: "The Meridian Ledger",
    description: "Daily news from an imaginary coastal city, told plainly.",
    language: "en",
    tags: ["news", "society-culture"],
    format: "rss",
    articles: [
      a("Council agrees to keep the lighthouse lit", "After a long evening meeting the council voted to fund the old lighthouse for another ten years."),
      a("Ferry timetable grows an early sailing", "A six o'clock crossing joins the schedule from next month, mostly for bakers and nurses."),
      a("Market square repaving finishes early", "The cobbles are back, the puddles are gone, and the Saturday stalls return this weekend."),
    ],
  },
  {
    slug: "copper-kettle-business",
    name: "Copper Kettle Business",
    description: "Small firms, family shops and the money that moves between them.",
    language: "en",
    tags: ["business"],
    format: "atom",
    articles: [
      a("Why the corner bakery opened a second oven", "Demand for morning bread doubled; a second oven was cheaper than a second shop."),
      a("Cooperatives in the valley share one accountant", "Seven farms pooled their paperwork and cut their costs by a third."),
    ],
  },
  {
    slug: "byte-orchard",
    name: "Byte Orchard",
    description: "Software, hardware and the people who keep them running.",
    language: "en",
    tags: ["technology"],
    format: "rss",
    articles: [
      a("A keyboard that remembers your layout", "The prototype stores its key map on the device, so it types the same on every machine."),
      a("The quiet return of plain text", "Notes, logs and feeds: the oldest format keeps outliving the newest tools."),
      a("Loopback servers for beginners", "Everything a program needs to talk to itself, explained with a cup of tea."),
    ],
  },
  {
    slug: "giggle-gazette",
    name: "The Giggle Gazette",
    description: "Made-up news for people who have had enough real news for one day.",
    language: "en",
    tags: ["comedy"],
    format: "rss",
    articles: [
      a("Local cat declares the sofa a sovereign state", "Border controls are strict; treats are accepted as visas."),
      a("Man finishes reading list, feels strangely empty", "Experts advise subscribing to at least three more feeds."),
    ],
  },
  {
    slug: "lantern-review",
    name: "Lantern Review",
    description: "Essays on books, theatre and the small rituals of everyday life.",
    language: "en",
    tags: ["society-culture", "arts"],
    format: "atom",
    articles: [
      a("In praise of the second-hand bookshop", "Margins full of strangers' notes are a conversation across decades."),
      a("The theatre that only opens on rainy days", "A company plays to whoever comes in to get dry."),
    ],
  },
  {
    slug: "field-and-fathom",
    name: "Field & Fathom",
    description: "Science from the soil to the sea floor, without the jargon.",
    language: "en",
    tags: ["science"],
    format: "rss",
    articles: [
      a("Counting worms to measure a healthy field", "A spade, a square metre and a notebook tell a farmer more than a lab report."),
      a("What lives under the harbour wall", "Divers found forty species on a single stone."),
    ],
  },
  {
    slug: "long-run-weekly",
    name: "Long Run Weekly",
    description: "Amateur running, cycling and swimming, one weekend at a time.",
    language: "en",
    tags: ["sports", "health"],
    format: "rss",
    articles: [
      a("The slowest marathon finisher gets the loudest cheer", "A tradition that began as a joke is now the best moment of the race."),
      a("Rest days are training days", "Why the week you do nothing counts as much as the one you do everything."),
    ],
  },
  {
    slug: "pantry-notes",
    name: "Pantry Notes",
    description: "Cooking from what is already in the cupboard.",
    language: "en",
    tags: ["food-drink"],
    format: "atom",
    articles: [
      a("Three dinners from one bag of lentils", "Soup on Monday, a salad on Tuesday and fritters when nobody is looking."),
      a("Bread that forgives a forgotten timer", "A loose, wet dough that tastes better the longer it waits."),
    ],
  },
  {
    slug: "slow-rails",
    name: "Slow Rails",
    description: "Travel by train, ferry and foot, with time to look out of the window.",
    language: "en",
    tags: ["travel"],
    format: "rss",
    articles: [
      a("Overnight on the northern sleeper", "Twelve hours, one bunk, and the best breakfast view on the line."),
      a("Islands you can reach with a day ticket", "Four crossings that cost less than lunch."),
    ],
  },
  {
    slug: "hilltop-startup-journal",
    name: "Hilltop Startup Journal",
    description: "Founders, funding and the first hundred customers.",
    language: "en",
    tags: ["business", "technology"],
    format: "rss",
    articles: [
      a("Selling before building", "A waiting list of two hundred people was the whole first product."),
      a("When to hire the second engineer", "Not when the first one is tired; when the first one is bored."),
    ],
  },
  {
    slug: "cronica-del-puerto",
    name: "Crónica del Puerto",
    description: "Noticias de una ciudad portuaria inventada, contadas con calma.",
    language: "es",
    tags: ["news"],
    format: "rss",
    articles: [
      a("El faro seguirá encendido diez años más", "El ayuntamiento aprobó el presupuesto tras una larga sesión."),
      a("Nuevo horario para el transbordador", "Una salida a las seis se suma al calendario del próximo mes."),
    ],
  },
  {
    slug: "cuaderno-de-cocina",
    name: "Cuaderno de Cocina",
    description: "Recetas sencillas con lo que hay en la despensa.",
    language: "es",
    tags: ["food-drink", "society-culture"],
    format: "atom",
    articles: [
      a("Tres cenas con una bolsa de garbanzos", "Guiso, ensalada y croquetas sin salir de casa."),
      a("El pan que perdona un olvido", "Una masa húmeda que mejora con la espera."),
    ],
  },
  {
    slug: "risas-de-barrio",
    name: "Risas de Barrio",
    description: "Humor de vecindario para leer en el autobús.",
    language: "es",
    tags: ["comedy"],
    format: "rss",
    articles: [a("El gato del tercero pide la independencia", "El sofá ya tiene bandera y aduana propia.")],
  },
  {
    slug: "le-petit-atelier",
    name: "Le Petit Atelier",
    description: "Culture, artisanat et vie de quartier dans une ville imaginaire.",
    language: "fr",
    tags: ["society-culture", "arts"],
    format: "atom",
    articles: [
      a("La librairie qui ne ferme jamais le dimanche", "Un lieu où l'on vient lire autant qu'acheter."),
      a("Un théâtre pour les jours de pluie", "La troupe joue pour ceux qui entrent se mettre à l'abri."),
    ],
  },
  {
    slug: "techno-du-quai",
    name: "Techno du Quai",
    description: "Logiciels, matériel et bricolage numérique.",
    language: "fr",
    tags: ["technology"],
    format: "rss",
    articles: [
      a("Le retour discret du texte brut", "Notes, journaux et flux : le plus vieux format survit à tout."),
      a("Un clavier qui se souvient de vous", "Le prototype garde sa disposition dans sa propre mémoire."),
    ],
  },
  {
    slug: "marche-et-monnaie",
    name: "Marché & Monnaie",
    description: "L'économie des petites entreprises, expliquée simplement.",
    language: "fr",
    tags: ["business"],
    format: "rss",
    articles: [a("Sept fermes, un seul comptable", "Mettre les papiers en commun a réduit les coûts d'un tiers.")],
  },
  {
    slug: "wandelblatt",
    name: "Das Wandelblatt",
    description: "Nachrichten und Hintergründe aus einer erfundenen Hafenstadt.",
    language: "de",
    tags: ["news", "society-culture"],
    format: "rss",
    articles: [
      a("Der Leuchtturm bleibt in Betrieb", "Der Stadtrat bewilligt die Mittel für weitere zehn Jahre."),
      a("Neue Frühfähre ab nächstem Monat", "Eine Abfahrt um sechs Uhr ergänzt den Fahrplan."),
    ],
  },
  {
    slug: "schaltkreis",
    name: "Schaltkreis",
    description: "Technik, Software und Werkstattgeschichten.",
    language: "de",
    tags: ["technology", "science"],
    format: "atom",
    articles: [
      a("Klartext kommt nie aus der Mode", "Notizen, Protokolle und Feeds überdauern jedes neue Werkzeug."),
      a("Ein Server, der nur mit sich selbst spricht", "Loopback erklärt für Einsteiger."),
    ],
  },
  {
    slug: "folha-do-cais",
    name: "Folha do Cais",
    description: "Notícias e crónicas de uma cidade portuária imaginária.",
    language: "pt",
    tags: ["news", "society-culture"],
    format: "rss",
    articles: [
      a("O farol continua aceso", "A câmara aprovou o orçamento para mais dez anos."),
      a("Feira do sábado regressa à praça", "As bancas voltam depois das obras no pavimento."),
    ],
  },
  {
    slug: "bola-de-bairro",
    name: "Bola de Bairro",
    description: "Desporto amador, das ruas aos campos pequenos.",
    language: "pt",
    tags: ["sports"],
    format: "rss",
    articles: [a("A equipa que nunca perdeu um jogo de domingo", "Ganham pouco, mas divertem-se sempre.")],
  },
  {
    slug: "gazzetta-del-molo",
    name: "Gazzetta del Molo",
    description: "Cronache e cultura di una città di mare inventata.",
    language: "it",
    tags: ["society-culture", "travel"],
    format: "atom",
    articles: [
      a("Il traghetto delle sei", "Una nuova corsa all'alba per fornai e infermieri."),
      a("Isole da raggiungere in giornata", "Quattro traversate che costano meno di un pranzo."),
    ],
  },
  {
    slug: "minato-shinbun",
    name: "Minato Shinbun",
    description: "架空の港町のニュースを、やさしい言葉で。",
    language: "ja",
    tags: ["news"],
    format: "rss",
    articles: [
      a("灯台はあと十年ともり続ける", "市議会は長い会議の末、予算を承認しました。"),
      a("朝六時の新しいフェリー", "来月から早朝便が時刻表に加わります。"),
    ],
  },
  {
    slug: "kanaal-koerier",
    name: "Kanaal Koerier",
    description: "Nieuws en verhalen langs een verzonnen kanaal.",
    language: "nl",
    tags: ["news", "travel"],
    format: "rss",
    articles: [a("Brug gaat weer open voor fietsers", "Na drie maanden werk kan iedereen weer over het water.")],
  },
  {
    slug: "vital-signs-digest",
    name: "Vital Signs Digest",
    description: "Everyday health, sleep and movement, checked against the evidence.",
    language: "en",
    tags: ["health", "science"],
    format: "atom",
    articles: [
      a("Ten minutes of walking after dinner", "A small habit with a surprisingly long list of benefits."),
      a("How much sleep is enough", "Less a number than a pattern you can learn to notice."),
    ],
  },
];

export const CATALOG_SHOWS: CatalogShow[] = [
  {
    slug: "harbour-hour",
    title: "The Harbour Hour",
    artist: "Meridian Ledger Audio",
    description: "A weekly round-up of the coastal city's news, read aloud.",
    language: "en",
    tags: ["news"],
    episodes: [e("Lighthouse budget and the early ferry", "The council's long night and the new six o'clock sailing."), e("Market square reopens", "Stallholders on the new cobbles.")],
  },
  {
    slug: "circuit-breakers",
    title: "Circuit Breakers",
    artist: "Byte Orchard",
    description: "Two friends take apart a gadget every week and try to put it back together.",
    language: "en",
    tags: ["technology"],
    episodes: [e("The keyboard with a memory", "Where does a key map live?"), e("Plain text forever", "Why the oldest format still wins.")],
  },
  {
    slug: "pocket-ledger",
    title: "Pocket Ledger",
    artist: "Copper Kettle Business",
    description: "Ten-minute stories about how small businesses really make money.",
    language: "en",
    tags: ["business"],
    episodes: [e("The second oven", "A bakery grows without a second shop.")],
  },
  {
    slug: "laugh-track-lane",
    title: "Laugh Track Lane",
    artist: "The Giggle Gazette",
    description: "Sketches and silly interviews recorded in a very small kitchen.",
    language: "en",
    tags: ["comedy"],
    episodes: [e("The sovereign sofa", "An interview with the neighbourhood's newest head of state."), e("The empty reading list", "A support group meets.")],
  },
  {
    slug: "kitchen-table-stories",
    title: "Kitchen Table Stories",
    artist: "Lantern Review",
    description: "People talk about the objects that matter in their homes.",
    language: "en",
    tags: ["society-culture"],
    episodes: [e("A teapot with a chipped spout", "Four generations of Sunday afternoons.")],
  },
  {
    slug: "deep-field",
    title: "Deep Field",
    artist: "Field & Fathom",
    description: "Scientists explain one small discovery in plain words.",
    language: "en",
    tags: ["science"],
    episodes: [e("Forty species on one stone", "What the divers found under the harbour wall.")],
  },
  {
    slug: "finish-line-radio",
    title: "Finish Line Radio",
    artist: "Long Run Weekly",
    description: "Conversations with the runners at the back of the pack.",
    language: "en",
    tags: ["sports"],
    episodes: [e("The loudest cheer", "Meet the slowest finisher of the spring marathon.")],
  },
  {
    slug: "charla-de-sobremesa",
    title: "Charla de Sobremesa",
    artist: "Cuaderno de Cocina",
    description: "Conversaciones tranquilas después de comer.",
    language: "es",
    tags: ["society-culture", "food-drink"],
    episodes: [e("Garbanzos para toda la semana", "Tres recetas y una historia de familia.")],
  },
  {
    slug: "les-ondes-du-quai",
    title: "Les Ondes du Quai",
    artist: "Techno du Quai",
    description: "La technologie racontée simplement, chaque semaine.",
    language: "fr",
    tags: ["technology"],
    episodes: [e("Le texte brut", "Pourquoi le plus vieux format survit.")],
  },
  {
    slug: "hafenfunk",
    title: "Hafenfunk",
    artist: "Das Wandelblatt",
    description: "Die Woche in der Hafenstadt, zum Hören.",
    language: "de",
    tags: ["news"],
    episodes: [e("Leuchtturm und Frühfähre", "Was der Stadtrat beschlossen hat.")],
  },
  {
    slug: "conversa-de-cais",
    title: "Conversa de Cais",
    artist: "Folha do Cais",
    description: "Histórias de quem vive junto ao rio.",
    language: "pt",
    tags: ["society-culture"],
    episodes: [e("A feira do sábado", "Os feirantes voltam à praça.")],
  },
  {
    slug: "breathing-room",
    title: "Breathing Room",
    artist: "Vital Signs Digest",
    description: "Short, calm episodes about sleep, walking and rest.",
    language: "en",
    tags: ["health"],
    episodes: [e("The walk after dinner", "Ten minutes, every evening."), e("Learning your sleep pattern", "Notice first, change later.")],
  },
];
