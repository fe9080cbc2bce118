// The full authentication client, fetched the first time a screen acts with
// it: the pages read the session from ./session, and most never sign in,
// change a password or link an account.

export async function loadAuthClient() {
  return (await import("./client")).authClient;
}

/** The passkey operations (./client loads their plugin on first use as well). */
export async function loadPasskeyClient() {
  return (await import("./client")).passkeyAuthClient();
}
