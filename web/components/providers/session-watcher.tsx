"use client";

// Keeps documents of this origin in step about the session: reacts to a
// session the service refused, to the known session changing, and to
// sign-in/sign-out messages from other documents.

import { useEffect, useRef } from "react";
import { fetchSessionUser, useSession } from "@/lib/auth/session";
import { isAuthRoute } from "@/lib/auth/redirect";
import { isSigningOut } from "@/lib/auth/signing-out";
import { oauthStartedRecently } from "@/lib/auth/oauth-markers";
import { AUTH_CHANNEL, postAuthMessage, type AuthMessage } from "@/lib/auth/auth-sync";

export function SessionWatcher() {
  const { data, isPending, refetch } = useSession();
  const signedIn = !isPending && !!data?.user;
  const previous = useRef<boolean | null>(null);
  const checking = useRef(false);
  const lastMessage = useRef(0);
  const handling = useRef(false);
  const confirmRef = useRef<() => Promise<void>>(async () => undefined);

  useEffect(() => {
    async function confirmOrLeave() {
      if (checking.current || isSigningOut() || isAuthRoute(window.location.pathname)) return;
      checking.current = true;
      try {
        let user = null;
        try {
          user = await fetchSessionUser();
        } catch {
          user = null;
        }
        if (!user) {
          postAuthMessage("SIGN_OUT");
          window.location.assign("/sign-in");
        }
      } finally {
        checking.current = false;
      }
    }

    const onLost = () => void confirmOrLeave();
    window.addEventListener("tarvine:session-lost", onLost);

    let channel: BroadcastChannel | null = null;
    try {
      channel = new BroadcastChannel(AUTH_CHANNEL);
      channel.onmessage = async (event: MessageEvent<AuthMessage>) => {
        const message = event.data;
        if (!message || typeof message.timestamp !== "number") return;
        if (message.timestamp <= lastMessage.current || handling.current) return;
        lastMessage.current = message.timestamp;
        handling.current = true;
        try {
          if (message.type === "SIGN_OUT") {
            if (!oauthStartedRecently(Date.now())) await confirmOrLeave();
          } else if (message.type === "SIGN_IN") {
            await refetch();
          }
        } finally {
          handling.current = false;
        }
      };
    } catch {
      channel = null;
    }
    confirmRef.current = confirmOrLeave;
    return () => {
      window.removeEventListener("tarvine:session-lost", onLost);
      channel?.close();
    };
  }, [refetch]);

  useEffect(() => {
    if (isPending) return;
    const was = previous.current;
    previous.current = signedIn;
    if (was === true && !signedIn) {
      if (!oauthStartedRecently(Date.now())) void confirmRef.current();
    } else if (was === false && signedIn) {
      postAuthMessage("SIGN_IN");
    }
  }, [signedIn, isPending]);

  return null;
}
