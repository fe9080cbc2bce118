"use client";

// The translation of the item in view: whether the user engaged it, whether
// the translation or the original is shown, and the request with its states.

import { useEffect, useRef, useState } from "react";
import { create } from "zustand";
import { toast } from "@/lib/toast";
import { mutate } from "swr";
import { requestTranslation, translationKey, useTranslation } from "../api/reader";
import { TRANSLATION_TIMEOUT_MS, translationErrorMessage, type Translation } from "../lib/translation";

type View = "translated" | "original";

interface TranslationViews {
  engaged: Record<string, boolean>;
  view: Record<string, View>;
  set(id: string, engaged: boolean, view: View): void;
}

/** Per item, for the life of the page. */
const useTranslationViews = create<TranslationViews>((set) => ({
  engaged: {},
  view: {},
  set: (id, engaged, view) =>
    set((s) => ({ engaged: { ...s.engaged, [id]: engaged }, view: { ...s.view, [id]: view } })),
}));

export function useTranslationView(id: string | null, target: string, offered: boolean) {
  const engaged = useTranslationViews((s) => (id ? Boolean(s.engaged[id]) : false));
  const view = useTranslationViews((s) => (id ? (s.view[id] ?? "original") : "original"));
  const setView = useTranslationViews((s) => s.set);
  const [requesting, setRequesting] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const translation = useTranslation(id, target, engaged && offered, waiting);
  const [sameLanguage, setSameLanguage] = useState(false);
  const timer = useRef<number | null>(null);

  const status = translation.data?.status;
  const pending = engaged && (requesting || waiting || status === "pending");
  const ready = status === "ready";
  const showing = engaged && ready && view === "translated";

  useEffect(() => {
    setSameLanguage(false);
    setWaiting(false);
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  }, [id]);

  // A pending translation that turns ready while engaged is shown.
  useEffect(() => {
    if (!id || !engaged) return;
    if (ready && waiting) {
      if (timer.current !== null) window.clearTimeout(timer.current);
      timer.current = null;
      setWaiting(false);
      setView(id, true, "translated");
    }
    if (status === "failed") setWaiting(false);
  }, [id, engaged, ready, status, waiting, setView]);

  useEffect(
    () => () => {
      if (timer.current !== null) window.clearTimeout(timer.current);
    },
    [],
  );

  const store = (answer: Translation) => {
    if (id) void mutate(translationKey(id, target), answer, { revalidate: false });
  };

  const press = async () => {
    if (!id || pending) return;
    if (engaged && ready) {
      setView(id, true, view === "translated" ? "original" : "translated");
      return;
    }
    setView(id, true, "original");
    setRequesting(true);
    try {
      const answer = await requestTranslation(id);
      store(answer);
      if (answer.status === "ready") setView(id, true, "translated");
      else if (answer.status === "same_language") {
        setView(id, false, "original");
        setSameLanguage(true);
        toast("Article is already in your language");
      } else if (answer.status === "not_available") {
        // No offline pair for this language: the service says which, and nothing is faked.
        setView(id, false, "original");
        toast(answer.message || "Translation is not available for this language");
      } else if (answer.status !== "failed") {
        if (timer.current !== null) window.clearTimeout(timer.current);
        setWaiting(true);
        timer.current = window.setTimeout(() => {
          timer.current = null;
          setWaiting(false);
          const current = useTranslationViews.getState();
          if (current.view[id] !== "translated") {
            setView(id, false, "original");
            toast("Translation is still running. Try again in a few minutes.");
          }
        }, TRANSLATION_TIMEOUT_MS);
      }
    } catch (error) {
      setView(id, false, "original");
      toast.error(translationErrorMessage(error as Error));
    } finally {
      setRequesting(false);
    }
  };

  /** The content basis changed: back to the original, and ask again for the stored translation. */
  const reset = () => {
    if (!id) return;
    setView(id, engaged, "original");
    void mutate(translationKey(id, target));
  };

  return {
    engaged,
    pending,
    failed: engaged && status === "failed",
    showing,
    hidden: sameLanguage,
    translation: showing ? translation.data : undefined,
    press,
    reset,
  };
}
