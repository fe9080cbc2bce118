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

type Pair = [title: string, text: string];

/** One outlet: who it is, then its articles as [title, text]. */
function outlet(
  slug: string,
  name: string,
  language: string,
  format: CatalogOutlet["format"],
  tags: string[],
  description: string,
  articles: Pair[],
): CatalogOutlet {
  return { slug, name, description, language, tags, format, articles: articles.map(([title, text]) => ({ title, text })) };
}

/** One show: who makes it, then its episodes as [title, notes]. */
function show(
  slug: string,
  title: string,
  artist: string,
  language: string,
  tags: string[],
  description: string,
  episodes: Pair[],
): CatalogShow {
  return { slug, title, artist, description, language, tags, episodes: episodes.map(([title, notes]) => ({ title, notes })) };
}

// Each: slug, name, language, format, topics, description, then the articles.
export const CATALOG_OUTLETS: CatalogOutlet[] = [
  outlet("meridian-ledger", "The Meridian Ledger", "en", "rss", ["news", "society-culture"], "Daily news from an imaginary coastal city, told plainly.", [
    ["Council agrees to keep the lighthouse lit", "After a long evening meeting the council voted to fund the old lighthouse for another ten years."],
    ["Ferry timetable grows an early sailing", "A six o'clock crossing joins the schedule from next month, mostly for bakers and nurses."],
    ["Market square repaving finishes early", "The cobbles are back, the puddles are gone, and the Saturday stalls return this weekend."],
  ]),
  outlet("copper-kettle-business", "Copper Kettle Business", "en", "atom", ["business"], "Small firms, family shops and the money that moves between them.", [
    ["Why the corner bakery opened a second oven", "Demand for morning bread doubled; a second oven was cheaper than a second shop."],
    ["Cooperatives in the valley share one accountant", "Seven farms pooled their paperwork and cut their costs by a third."],
  ]),
  outlet("byte-orchard", "Byte Orchard", "en", "rss", ["technology"], "Software, hardware and the people who keep them running.", [
    ["A keyboard that remembers your layout", "The prototype stores its key map on the device, so it types the same on every machine."],
    ["The quiet return of plain text", "Notes, logs and feeds: the oldest format keeps outliving the newest tools."],
    ["Loopback servers for beginners", "Everything a program needs to talk to itself, explained with a cup of tea."],
  ]),
  outlet("giggle-gazette", "The Giggle Gazette", "en", "rss", ["comedy"], "Made-up news for people who have had enough real news for one day.", [
    ["Local cat declares the sofa a sovereign state", "Border controls are strict; treats are accepted as visas."],
    ["Man finishes reading list, feels strangely empty", "Experts advise subscribing to at least three more feeds."],
  ]),
  outlet("lantern-review", "Lantern Review", "en", "atom", ["society-culture", "arts"], "Essays on books, theatre and the small rituals of everyday life.", [
    ["In praise of the second-hand bookshop", "Margins full of strangers' notes are a conversation across decades."],
    ["The theatre that only opens on rainy days", "A company plays to whoever comes in to get dry."],
  ]),
  outlet("field-and-fathom", "Field & Fathom", "en", "rss", ["science"], "Science from the soil to the sea floor, without the jargon.", [
    ["Counting worms to measure a healthy field", "A spade, a square metre and a notebook tell a farmer more than a lab report."],
    ["What lives under the harbour wall", "Divers found forty species on a single stone."],
  ]),
  outlet("long-run-weekly", "Long Run Weekly", "en", "rss", ["sports", "health"], "Amateur running, cycling and swimming, one weekend at a time.", [
    ["The slowest marathon finisher gets the loudest cheer", "A tradition that began as a joke is now the best moment of the race."],
    ["Rest days are training days", "Why the week you do nothing counts as much as the one you do everything."],
  ]),
  outlet("pantry-notes", "Pantry Notes", "en", "atom", ["food-drink"], "Cooking from what is already in the cupboard.", [
    ["Three dinners from one bag of lentils", "Soup on Monday, a salad on Tuesday and fritters when nobody is looking."],
    ["Bread that forgives a forgotten timer", "A loose, wet dough that tastes better the longer it waits."],
  ]),
  outlet("slow-rails", "Slow Rails", "en", "rss", ["travel"], "Travel by train, ferry and foot, with time to look out of the window.", [
    ["Overnight on the northern sleeper", "Twelve hours, one bunk, and the best breakfast view on the line."],
    ["Islands you can reach with a day ticket", "Four crossings that cost less than lunch."],
  ]),
  outlet("hilltop-startup-journal", "Hilltop Startup Journal", "en", "rss", ["business", "technology"], "Founders, funding and the first hundred customers.", [
    ["Selling before building", "A waiting list of two hundred people was the whole first product."],
    ["When to hire the second engineer", "Not when the first one is tired; when the first one is bored."],
  ]),
  outlet("cronica-del-puerto", "Crónica del Puerto", "es", "rss", ["news"], "Noticias de una ciudad portuaria inventada, contadas con calma.", [
    ["El faro seguirá encendido diez años más", "El ayuntamiento aprobó el presupuesto tras una larga sesión."],
    ["Nuevo horario para el transbordador", "Una salida a las seis se suma al calendario del próximo mes."],
  ]),
  outlet("cuaderno-de-cocina", "Cuaderno de Cocina", "es", "atom", ["food-drink", "society-culture"], "Recetas sencillas con lo que hay en la despensa.", [
    ["Tres cenas con una bolsa de garbanzos", "Guiso, ensalada y croquetas sin salir de casa."],
    ["El pan que perdona un olvido", "Una masa húmeda que mejora con la espera."],
  ]),
  outlet("risas-de-barrio", "Risas de Barrio", "es", "rss", ["comedy"], "Humor de vecindario para leer en el autobús.", [
    ["El gato del tercero pide la independencia", "El sofá ya tiene bandera y aduana propia."],
  ]),
  outlet("le-petit-atelier", "Le Petit Atelier", "fr", "atom", ["society-culture", "arts"], "Culture, artisanat et vie de quartier dans une ville imaginaire.", [
    ["La librairie qui ne ferme jamais le dimanche", "Un lieu où l'on vient lire autant qu'acheter."],
    ["Un théâtre pour les jours de pluie", "La troupe joue pour ceux qui entrent se mettre à l'abri."],
  ]),
  outlet("techno-du-quai", "Techno du Quai", "fr", "rss", ["technology"], "Logiciels, matériel et bricolage numérique.", [
    ["Le retour discret du texte brut", "Notes, journaux et flux : le plus vieux format survit à tout."],
    ["Un clavier qui se souvient de vous", "Le prototype garde sa disposition dans sa propre mémoire."],
  ]),
  outlet("marche-et-monnaie", "Marché & Monnaie", "fr", "rss", ["business"], "L'économie des petites entreprises, expliquée simplement.", [
    ["Sept fermes, un seul comptable", "Mettre les papiers en commun a réduit les coûts d'un tiers."],
  ]),
  outlet("wandelblatt", "Das Wandelblatt", "de", "rss", ["news", "society-culture"], "Nachrichten und Hintergründe aus einer erfundenen Hafenstadt.", [
    ["Der Leuchtturm bleibt in Betrieb", "Der Stadtrat bewilligt die Mittel für weitere zehn Jahre."],
    ["Neue Frühfähre ab nächstem Monat", "Eine Abfahrt um sechs Uhr ergänzt den Fahrplan."],
  ]),
  outlet("schaltkreis", "Schaltkreis", "de", "atom", ["technology", "science"], "Technik, Software und Werkstattgeschichten.", [
    ["Klartext kommt nie aus der Mode", "Notizen, Protokolle und Feeds überdauern jedes neue Werkzeug."],
    ["Ein Server, der nur mit sich selbst spricht", "Loopback erklärt für Einsteiger."],
  ]),
  outlet("folha-do-cais", "Folha do Cais", "pt", "rss", ["news", "society-culture"], "Notícias e crónicas de uma cidade portuária imaginária.", [
    ["O farol continua aceso", "A câmara aprovou o orçamento para mais dez anos."],
    ["Feira do sábado regressa à praça", "As bancas voltam depois das obras no pavimento."],
  ]),
  outlet("bola-de-bairro", "Bola de Bairro", "pt", "rss", ["sports"], "Desporto amador, das ruas aos campos pequenos.", [
    ["A equipa que nunca perdeu um jogo de domingo", "Ganham pouco, mas divertem-se sempre."],
  ]),
  outlet("gazzetta-del-molo", "Gazzetta del Molo", "it", "atom", ["society-culture", "travel"], "Cronache e cultura di una città di mare inventata.", [
    ["Il traghetto delle sei", "Una nuova corsa all'alba per fornai e infermieri."],
    ["Isole da raggiungere in giornata", "Quattro traversate che costano meno di un pranzo."],
  ]),
  outlet("minato-shinbun", "Minato Shinbun", "ja", "rss", ["news"], "架空の港町のニュースを、やさしい言葉で。", [
    ["灯台はあと十年ともり続ける", "市議会は長い会議の末、予算を承認しました。"],
    ["朝六時の新しいフェリー", "来月から早朝便が時刻表に加わります。"],
  ]),
  outlet("kanaal-koerier", "Kanaal Koerier", "nl", "rss", ["news", "travel"], "Nieuws en verhalen langs een verzonnen kanaal.", [
    ["Brug gaat weer open voor fietsers", "Na drie maanden werk kan iedereen weer over het water."],
  ]),
  outlet("vital-signs-digest", "Vital Signs Digest", "en", "atom", ["health", "science"], "Everyday health, sleep and movement, checked against the evidence.", [
    ["Ten minutes of walking after dinner", "A small habit with a surprisingly long list of benefits."],
    ["How much sleep is enough", "Less a number than a pattern you can learn to notice."],
  ]),
];

// Each: slug, title, artist, language, topics, description, then the episodes.
export const CATALOG_SHOWS: CatalogShow[] = [
  show("harbour-hour", "The Harbour Hour", "Meridian Ledger Audio", "en", ["news"], "A weekly round-up of the coastal city's news, read aloud.", [
    ["Lighthouse budget and the early ferry", "The council's long night and the new six o'clock sailing."],
    ["Market square reopens", "Stallholders on the new cobbles."],
  ]),
  show("circuit-breakers", "Circuit Breakers", "Byte Orchard", "en", ["technology"], "Two friends take apart a gadget every week and try to put it back together.", [
    ["The keyboard with a memory", "Where does a key map live?"],
    ["Plain text forever", "Why the oldest format still wins."],
  ]),
  show("pocket-ledger", "Pocket Ledger", "Copper Kettle Business", "en", ["business"], "Ten-minute stories about how small businesses really make money.", [
    ["The second oven", "A bakery grows without a second shop."],
  ]),
  show("laugh-track-lane", "Laugh Track Lane", "The Giggle Gazette", "en", ["comedy"], "Sketches and silly interviews recorded in a very small kitchen.", [
    ["The sovereign sofa", "An interview with the neighbourhood's newest head of state."],
    ["The empty reading list", "A support group meets."],
  ]),
  show("kitchen-table-stories", "Kitchen Table Stories", "Lantern Review", "en", ["society-culture"], "People talk about the objects that matter in their homes.", [
    ["A teapot with a chipped spout", "Four generations of Sunday afternoons."],
  ]),
  show("deep-field", "Deep Field", "Field & Fathom", "en", ["science"], "Scientists explain one small discovery in plain words.", [
    ["Forty species on one stone", "What the divers found under the harbour wall."],
  ]),
  show("finish-line-radio", "Finish Line Radio", "Long Run Weekly", "en", ["sports"], "Conversations with the runners at the back of the pack.", [
    ["The loudest cheer", "Meet the slowest finisher of the spring marathon."],
  ]),
  show("charla-de-sobremesa", "Charla de Sobremesa", "Cuaderno de Cocina", "es", ["society-culture", "food-drink"], "Conversaciones tranquilas después de comer.", [
    ["Garbanzos para toda la semana", "Tres recetas y una historia de familia."],
  ]),
  show("les-ondes-du-quai", "Les Ondes du Quai", "Techno du Quai", "fr", ["technology"], "La technologie racontée simplement, chaque semaine.", [
    ["Le texte brut", "Pourquoi le plus vieux format survit."],
  ]),
  show("hafenfunk", "Hafenfunk", "Das Wandelblatt", "de", ["news"], "Die Woche in der Hafenstadt, zum Hören.", [
    ["Leuchtturm und Frühfähre", "Was der Stadtrat beschlossen hat."],
  ]),
  show("conversa-de-cais", "Conversa de Cais", "Folha do Cais", "pt", ["society-culture"], "Histórias de quem vive junto ao rio.", [
    ["A feira do sábado", "Os feirantes voltam à praça."],
  ]),
  show("breathing-room", "Breathing Room", "Vital Signs Digest", "en", ["health"], "Short, calm episodes about sleep, walking and rest.", [
    ["The walk after dinner", "Ten minutes, every evening."],
    ["Learning your sleep pattern", "Notice first, change later."],
  ]),
];
