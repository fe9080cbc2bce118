// The channel on which documents of this origin tell each other about
// sign-in and sign-out.

export const AUTH_CHANNEL = "tarvine:auth-sync";

export type AuthMessage = { type: "SIGN_IN" | "SIGN_OUT"; timestamp: number };

export function postAuthMessage(type: AuthMessage["type"]): void {
  try {
    const channel = new BroadcastChannel(AUTH_CHANNEL);
    channel.postMessage({ type, timestamp: Date.now() } satisfies AuthMessage);
    channel.close();
  } catch {
    // No channel: the other documents find out at their next session query.
  }
}
