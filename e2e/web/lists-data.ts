// The library the list journeys read: a demo web feed, the demo social
// account and a newsletter with enough issues for two pages, made directly
// against the reference service.

import { createVerifiedAccount } from "./fixtures";

export const PASSWORD = "correct horse battery";
export const ISSUES = 40;

export interface Library {
  token: string;
  newsletterId: string;
  webFeedId: string;
  issueTitle(n: number): string;
}

async function call<T>(
  origin: string,
  token: string,
  method: string,
  path: string,
  body?: unknown,
): Promise<T> {
  const answer = await fetch(`${origin}${path}`, {
    method,
    headers: {
      authorization: `Bearer ${token}`,
      "content-type": "application/json",
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!answer.ok)
    throw new Error(
      `${method} ${path}: ${answer.status} ${await answer.text()}`,
    );
  return (await answer.json()) as T;
}

/** A verified account with the library; answers its bearer token and the ids. */
export async function makeLibrary(
  serviceOrigin: string,
  email: string,
): Promise<Library> {
  await createVerifiedAccount(serviceOrigin, email, PASSWORD);
  const signIn = await fetch(`${serviceOrigin}/api/auth/sign-in/email`, {
    method: "POST",
    headers: { "content-type": "application/json", origin: serviceOrigin },
    body: JSON.stringify({ email, password: PASSWORD }),
  });
  const token = signIn.headers.get("set-auth-token");
  if (!signIn.ok || !token) throw new Error(`sign-in: ${signIn.status}`);

  const found = await call<{ subscription_id?: string }>(
    serviceOrigin,
    token,
    "POST",
    "/v1/discovery",
    { url: `${serviceOrigin}/demo/feeds/field-notes.xml` },
  );
  await call(serviceOrigin, token, "POST", "/v1/discovery", { url: `${serviceOrigin}/demo/feeds/social.xml` });
  const newsletter = await call<{ id: string; newsletter_address: string }>(
    serviceOrigin,
    token,
    "POST",
    "/v1/subscriptions/newsletters",
    { title: "Long Letters" },
  );
  const issueTitle = (n: number) =>
    `Letter number ${String(n).padStart(2, "0")}`;
  for (let n = 1; n <= ISSUES; n++) {
    const answer = await fetch(`${serviceOrigin}/dev/newsletters/deliver`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        to: newsletter.newsletter_address,
        subject: issueTitle(n),
        html: `<p>Issue ${n} of the long letters, with a paragraph to summarise.</p>`,
      }),
    });
    if (!answer.ok) throw new Error(`deliver ${n}: ${answer.status}`);
    // Distinct publication times keep the order newest first.
    await new Promise((r) => setTimeout(r, 5));
  }
  const sidebar = await call<{
    subscriptions: { id: string; source_type: string }[];
  }>(serviceOrigin, token, "GET", "/v1/sidebar");
  const webFeedId =
    found.subscription_id ??
    sidebar.subscriptions.find(
      (s) => s.source_type !== "newsletter" && s.id !== newsletter.id,
    )!.id;
  return { token, newsletterId: newsletter.id, webFeedId, issueTitle };
}

export function setPreferences(
  serviceOrigin: string,
  token: string,
  values: Record<string, unknown>,
): Promise<unknown> {
  return call(serviceOrigin, token, "PATCH", "/v1/user/preferences", values);
}
