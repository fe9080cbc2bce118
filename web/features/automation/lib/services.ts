// The read-later services a library can be linked to, and which of them an
// article's "Send to" offers.

export type ServiceId = "readwise" | "instapaper" | "raindrop" | "cubox";

export interface ServiceField {
  key: string;
  label: string;
  kind: "secret" | "text" | "address";
  optional?: boolean;
}

export interface ReadLaterService {
  id: ServiceId;
  name: string;
  fields: readonly ServiceField[];
  /** Whether newsletter issues can be sent to it. */
  newsletters: boolean;
  /** Where in the service the user finds what to paste here. */
  help: string;
}

export const READ_LATER_SERVICES: readonly ReadLaterService[] = [
  {
    id: "readwise",
    name: "Readwise",
    fields: [{ key: "access_token", label: "Access token", kind: "secret" }],
    newsletters: true,
    help: "Find your access token in Readwise under Settings → Access token.",
  },
  {
    id: "instapaper",
    name: "Instapaper",
    fields: [
      { key: "username", label: "Email or username", kind: "text" },
      { key: "password", label: "Password", kind: "secret", optional: true },
    ],
    newsletters: false,
    help: "Use the email or username you sign in to Instapaper with; leave the password empty if you have none.",
  },
  {
    id: "raindrop",
    name: "Raindrop",
    fields: [{ key: "test_token", label: "Test token", kind: "secret" }],
    newsletters: false,
    help: "Create an app in Raindrop under Settings → Integrations and copy its test token.",
  },
  {
    id: "cubox",
    name: "Cubox",
    fields: [{ key: "api_url", label: "API link", kind: "address" }],
    newsletters: true,
    help: "Copy your personal API link from Cubox under Preferences → Extensions → API.",
  },
];

export const serviceById = (id: string): ReadLaterService | undefined => READ_LATER_SERVICES.find((s) => s.id === id);

export const serviceDescription = (service: ReadLaterService) => `Save articles for later in ${service.name}`;

export interface LinkedIntegration {
  service: string;
  needs_reconnect?: boolean;
}

export type SendToChoice =
  /** Nothing linked: the entry leads to the integrations screen. */
  | { kind: "none" }
  /** Links exist but every one waits for reconnection. */
  | { kind: "relink" }
  | { kind: "one"; service: ReadLaterService }
  | { kind: "several"; services: ReadLaterService[] };

/**
 * What the article menu offers: the linked services not waiting for
 * reconnection, and for a newsletter issue only those that take newsletters.
 */
export function sendToChoice(linked: readonly LinkedIntegration[], newsletter: boolean): SendToChoice {
  const known = linked.flatMap((link) => {
    const service = serviceById(link.service);
    return service ? [{ service, waiting: Boolean(link.needs_reconnect) }] : [];
  });
  const usable = known.filter((k) => !k.waiting && (!newsletter || k.service.newsletters)).map((k) => k.service);
  if (usable.length === 1) return { kind: "one", service: usable[0] };
  if (usable.length > 1) return { kind: "several", services: usable };
  return known.length > 0 && known.every((k) => k.waiting) ? { kind: "relink" } : { kind: "none" };
}

/** The menu entry's label for a choice. */
export function sendToLabel(choice: SendToChoice): string {
  switch (choice.kind) {
    case "none":
      return "Read Later";
    case "relink":
      return "Relink";
    case "one":
      return `Send to ${choice.service.name}`;
    case "several":
      return "Send to…";
  }
}
