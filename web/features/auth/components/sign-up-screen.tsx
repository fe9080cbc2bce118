"use client";

import { useState } from "react";
import { AppLink as Link } from "@/components/ui/app-link";
import { toast } from "@/lib/toast";
import { authClient } from "@/lib/auth/client";
import { Button } from "@/components/ui/button";
import { TextField } from "@/components/ui/text-field";
import { VerifyEmailStep } from "./verify-email-step";
import { InvisibleCaptcha, useCaptcha } from "./captcha";
import { authErrorMessage, settle } from "../lib/errors";

export function SignUpScreen() {
  const [verifying, setVerifying] = useState(false);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const captcha = useCaptcha();

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    const { error } = await settle(() =>
      authClient.signUp.email({ email, password, name: "", fetchOptions: { headers: captcha.headers } }),
    );
    setBusy(false);
    if (error) {
      toast.error(authErrorMessage(error, "Failed to sign up"));
      captcha.discard();
      return;
    }
    setVerifying(true);
  }

  if (verifying) {
    return (
      <VerifyEmailStep
        email={email}
        title="Almost there! Verify your email"
        sendOnOpen={false}
        onVerified={() => window.location.assign("/")}
        onBack={() => setVerifying(false)}
        backLabel="Use a different email"
      />
    );
  }

  return (
    <div className="space-y-5">
      <h1 className="text-center text-xl font-semibold text-ink">Create your account</h1>
      <form onSubmit={submit} className="space-y-3">
        <TextField
          label="Email"
          name="email"
          type="email"
          required
          autoComplete="email"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
        <TextField
          label="Password"
          name="password"
          type="password"
          required
          minLength={8}
          autoComplete="new-password"
          placeholder="Create a strong password"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <InvisibleCaptcha {...captcha.widget} />
        <Button type="submit" className="w-full" disabled={busy}>
          Sign Up
        </Button>
      </form>
      <p className="text-center text-sm text-muted">
        Already have an account?{" "}
        <Link href="/sign-in" className="font-medium text-accent hover:underline">
          Sign In
        </Link>
      </p>
    </div>
  );
}
