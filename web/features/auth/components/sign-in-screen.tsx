"use client";

import { useEffect, useState } from "react";
import { AppLink as Link } from "@/components/ui/app-link";
import { toast } from "@/lib/toast";
import { KeyRound } from "lucide-react";
import { authClient, passkeyAuthClient } from "@/lib/auth/client";
import { sanitizeRedirect } from "@/lib/auth/redirect";
import { startSocialSignIn, type Provider } from "@/lib/auth/social";
import { isInShell } from "@/lib/shell/bridge";
import { Button } from "@/components/ui/button";
import { TextField } from "@/components/ui/text-field";
import { VerifyEmailStep } from "./verify-email-step";
import { TwoFactorStep } from "./two-factor-step";
import { InvisibleCaptcha, useCaptcha } from "./captcha";
import { authErrorCode, authErrorMessage, isPasskeyCancel, settle } from "../lib/errors";

type Step = { kind: "form" } | { kind: "verify-email" } | { kind: "two-factor"; ticket: string | null };

/** The sanitized destination after sign-in, loaded as a whole document. */
function goToDestination() {
  const requested = new URLSearchParams(window.location.search).get("redirect_url");
  window.location.assign(sanitizeRedirect(requested, window.location.origin));
}

function passkeyFailureText(error: unknown): string {
  return isPasskeyCancel(error) ? "Passkey sign-in was cancelled" : authErrorMessage(error, "Failed to sign in");
}

/** Whether the browser can offer saved passkeys in the e-mail field's suggestions. */
async function passkeySuggestionsAvailable(): Promise<boolean> {
  const credential = (window as { PublicKeyCredential?: { isConditionalMediationAvailable?(): Promise<boolean> } })
    .PublicKeyCredential;
  return (
    typeof credential?.isConditionalMediationAvailable === "function" &&
    (await credential.isConditionalMediationAvailable())
  );
}

/**
 * In a browser, saved passkeys appear among the e-mail field's suggestions and
 * picking one signs in. The desktop web view has no such suggestions; there
 * the button is the only way.
 */
function usePasskeySuggestions() {
  useEffect(() => {
    if (isInShell()) return;
    let active = true;
    (async () => {
      if (!(await passkeySuggestionsAvailable())) return;
      const passkeys = await passkeyAuthClient();
      const result = await passkeys.signIn.passkey({ autoFill: true });
      // A dismissed or superseded suggestion is not worth a message.
      if (active && !result?.error) goToDestination();
    })().catch(() => undefined);
    return () => {
      active = false;
    };
  }, []);
}

export function SignInScreen() {
  const [step, setStep] = useState<Step>({ kind: "form" });
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const captcha = useCaptcha();
  const lastMethod = authClient.getLastUsedLoginMethod?.() ?? null;
  usePasskeySuggestions();

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    const { data, error } = await settle(() =>
      authClient.signIn.email({ email, password, fetchOptions: { headers: captcha.headers } }),
    );
    setBusy(false);
    if (error) {
      if (authErrorCode(error) === "EMAIL_NOT_VERIFIED") {
        setStep({ kind: "verify-email" });
        return;
      }
      toast.error(authErrorMessage(error, "Failed to sign in"));
      captcha.discard();
      return;
    }
    const answer = data as { twoFactorRedirect?: boolean; twoFactorTicket?: string } | null;
    if (answer?.twoFactorRedirect) {
      setStep({ kind: "two-factor", ticket: answer.twoFactorTicket ?? null });
      return;
    }
    goToDestination();
  }

  async function passkey() {
    try {
      const passkeys = await passkeyAuthClient();
      const result = await passkeys.signIn.passkey();
      if (result?.error) {
        toast.error(passkeyFailureText(result.error));
        return;
      }
      goToDestination();
    } catch (error) {
      toast.error(passkeyFailureText(error));
    }
  }

  async function social(provider: Provider) {
    const message = await startSocialSignIn(provider, new URLSearchParams(window.location.search).get("redirect_url"));
    if (message) toast.error(message);
  }

  if (step.kind === "verify-email") {
    return (
      <VerifyEmailStep
        email={email}
        title="Verify your email"
        sendOnOpen
        onVerified={goToDestination}
        onBack={() => setStep({ kind: "form" })}
      />
    );
  }
  if (step.kind === "two-factor") {
    return <TwoFactorStep ticket={step.ticket} onVerified={goToDestination} />;
  }

  return (
    <div className="space-y-5">
      <h1 className="text-center text-xl font-semibold text-ink">Sign in to Tarvine</h1>
      <form onSubmit={submit} className="space-y-3">
        <TextField
          label="Email"
          name="email"
          type="email"
          required
          autoComplete={isInShell() ? "email" : "username webauthn"}
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
        <TextField
          label="Password"
          name="password"
          type="password"
          required
          autoComplete="current-password"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <InvisibleCaptcha {...captcha.widget} />
        <div className="flex justify-end">
          <Link href="/reset-password" className="text-sm text-accent hover:underline">
            Forgot password?
          </Link>
        </div>
        <Button type="submit" className="w-full" disabled={busy}>
          Sign In
        </Button>
      </form>
      <div className="flex items-center gap-3 text-xs text-muted">
        <span className="h-px flex-1 bg-line" /> or <span className="h-px flex-1 bg-line" />
      </div>
      <div className="space-y-2">
        <Button variant="secondary" className="w-full" onClick={passkey}>
          <KeyRound className="size-4" aria-hidden /> Sign in with a passkey
        </Button>
        {(["apple", "google"] as const).map((provider) => (
          <Button key={provider} variant="secondary" className="relative w-full" onClick={() => social(provider)}>
            {provider === "apple" ? "Sign in with Apple" : "Sign in with Google"}
            {lastMethod === provider && (
              <span className="absolute right-2 rounded-full bg-accent/15 px-2 py-0.5 text-[10px] font-semibold text-accent">
                Last used
              </span>
            )}
          </Button>
        ))}
      </div>
      <p className="text-center text-sm text-muted">
        New to Tarvine?{" "}
        <Link href="/sign-up" className="font-medium text-accent hover:underline">
          Sign Up
        </Link>
      </p>
    </div>
  );
}
