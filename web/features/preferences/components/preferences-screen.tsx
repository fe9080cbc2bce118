"use client";

import { clsx } from "clsx";
import { Screen } from "@/components/frame/page-title";
import { SettingsTabs } from "@/components/frame/settings-tabs";
import { Button } from "@/components/ui/button";
import { OfflineReadingSection } from "./offline-reading-section";
import { Row, Section, Segmented, type Choice } from "./rows";
import { PLAYBACK_SPEEDS, type Language, type Preferences } from "@/lib/preferences";
import { usePreferencesForm, type SetPreference } from "../hooks/use-preferences-form";

const THEMES: Choice<Preferences["theme"]>[] = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
  { value: "system", label: "System" },
];
const LANGUAGES: Choice<Language>[] = [
  { value: "en", label: "English" },
  { value: "es", label: "Español" },
  { value: "fr", label: "Français" },
  { value: "de", label: "Deutsch" },
  { value: "it", label: "Italiano" },
  { value: "pt", label: "Português" },
  { value: "ru", label: "Русский" },
  { value: "zh", label: "中文" },
  { value: "ja", label: "日本語" },
  { value: "ko", label: "한국어" },
];
const FONTS: (Choice<Preferences["font_family"]> & { family: string })[] = [
  { value: "atkinson", label: "Atkinson", family: "var(--font-atkinson)" },
  { value: "inter", label: "Inter", family: "var(--font-inter)" },
  { value: "literata", label: "Literata", family: "var(--font-literata)" },
  { value: "georgia", label: "Georgia", family: "Georgia, serif" },
  { value: "opendyslexic", label: "OpenDyslexic", family: "var(--font-opendyslexic)" },
  { value: "mono", label: "Mono", family: "var(--font-atkinson-mono)" },
];
const SIZES: Choice<Preferences["font_size"]>[] = [
  { value: "xs", label: "Extra Small" },
  { value: "s", label: "Small" },
  { value: "m", label: "Medium" },
  { value: "l", label: "Large" },
  { value: "xl", label: "Extra Large" },
];
const SPACINGS: Choice<Preferences["font_spacing"]>[] = [
  { value: "compact", label: "Compact" },
  { value: "normal", label: "Normal" },
  { value: "comfortable", label: "Comfortable" },
];

/** An on/off switch; a plain button keeps this screen's first load small. */
function Toggle({ label, checked, onChange }: { label: string; checked: boolean; onChange(value: boolean): void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-label={label}
      aria-checked={checked}
      onClick={() => onChange(!checked)}
      className={clsx(
        "relative h-6 w-11 shrink-0 rounded-full transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent",
        checked ? "bg-accent" : "bg-line",
      )}
    >
      <span
        className={clsx(
          "block size-5 rounded-full bg-white shadow transition-transform",
          checked ? "translate-x-[22px]" : "translate-x-0.5",
        )}
      />
    </button>
  );
}

interface SectionProps {
  copy: Preferences;
  set: SetPreference;
  loading: boolean;
}

function GeneralSection({ copy, set, loading }: SectionProps) {
  return (
    <Section title="General">
      <Row label="Theme" hint="Light, dark, or system" loading={loading}>
        <Segmented label="Theme" value={copy.theme} choices={THEMES} onChange={(v) => set("theme", v)} />
      </Row>
      <Row label="Language" hint="Your preferred language" loading={loading}>
        <select
          aria-label="Language"
          value={copy.language ?? copy.resolved_language ?? "en"}
          onChange={(event) => set("language", event.target.value as Preferences["language"])}
          className="rounded-lg border border-line bg-raised px-3 py-1.5 text-sm text-ink"
        >
          {LANGUAGES.map((language) => (
            <option key={language.value} value={language.value}>
              {language.label}
            </option>
          ))}
        </select>
      </Row>
      <Row label="Date Format" hint="Display style for dates" loading={loading}>
        <Segmented
          label="Date Format"
          value={copy.date_format}
          choices={[
            { value: "relative", label: "Relative" },
            { value: "absolute", label: "Absolute" },
          ]}
          onChange={(v) => set("date_format", v)}
        />
      </Row>
      <Row label="Time Format" hint="12-hour or 24-hour clock" loading={loading}>
        <Segmented
          label="Time Format"
          value={copy.time_format}
          choices={[
            { value: "12h", label: "12-hour" },
            { value: "24h", label: "24-hour" },
          ]}
          onChange={(v) => set("time_format", v)}
        />
      </Row>
    </Section>
  );
}

function LayoutSection({ copy, set, loading }: SectionProps) {
  return (
    <Section title="Layout">
      <Row label="Layout" hint="App window layout" loading={loading}>
        <Segmented
          label="Layout"
          value={copy.app_layout}
          choices={[
            { value: "split", label: "Split" },
            { value: "focus", label: "Focus" },
          ]}
          onChange={(v) => set("app_layout", v)}
        />
      </Row>
      <Row label="At a Glance" hint="Your preferred dashboard" loading={loading}>
        <Segmented
          label="At a Glance"
          value={copy.glance_view}
          choices={[
            { value: "stories", label: "Stories" },
            { value: "briefing", label: "Briefing" },
          ]}
          onChange={(v) => set("glance_view", v)}
        />
      </Row>
      <Row label="Article View" hint="Article display style" loading={loading}>
        <Segmented
          label="Article View"
          value={copy.article_layout}
          choices={[
            { value: "grid", label: "Grid" },
            { value: "list", label: "List" },
            { value: "magazine", label: "Magazine" },
          ]}
          onChange={(v) => set("article_layout", v)}
        />
      </Row>
      <Row label="Sort By" hint="Default feed order" loading={loading}>
        <Segmented
          label="Sort By"
          value={copy.feed_sort_order}
          choices={[
            { value: "recent_first", label: "Latest First" },
            { value: "alphabetical", label: "Alphabetical" },
          ]}
          onChange={(v) => set("feed_sort_order", v)}
        />
      </Row>
      <Row label="Social Cards" hint="Show posts as cards" loading={loading}>
        <Toggle label="Social Cards" checked={copy.social_feed_view} onChange={(v) => set("social_feed_view", v)} />
      </Row>
      <Row label="Hide Muted Feeds" hint="Hide from the sidebar" loading={loading}>
        <Toggle label="Hide Muted Feeds" checked={copy.hide_muted} onChange={(v) => set("hide_muted", v)} />
      </Row>
    </Section>
  );
}

export function PreferencesScreen() {
  const { copy, set, loading, changed, busy, save } = usePreferencesForm();

  return (
    <Screen title="Preferences" heading="Settings">
      <SettingsTabs current="preferences" />
      <div className="max-w-3xl">
        <GeneralSection copy={copy} set={set} loading={loading} />

        <Section title="Appearance">
          <Row label="Thumbnails" hint="Article preview images" loading={loading}>
            <Toggle
              label="Thumbnails"
              checked={copy.show_article_thumbnails}
              onChange={(v) => set("show_article_thumbnails", v)}
            />
          </Row>
          <Row label="Feed Icons" hint="Show website icons" loading={loading}>
            <Toggle
              label="Feed Icons"
              checked={copy.show_feed_favicons}
              onChange={(v) => set("show_feed_favicons", v)}
            />
          </Row>
          <Row label="Summaries" hint="Feed article excerpts" loading={loading}>
            <Toggle label="Summaries" checked={copy.show_summaries} onChange={(v) => set("show_summaries", v)} />
          </Row>
        </Section>

        <LayoutSection copy={copy} set={set} loading={loading} />

        <Section title="Text & Reading">
          <Row label="Font" loading={loading}>
            <Segmented
              label="Font"
              value={copy.font_family}
              choices={FONTS}
              onChange={(v) => set("font_family", v)}
              fontFor={(v) => FONTS.find((f) => f.value === v)?.family ?? "inherit"}
            />
          </Row>
          <Row label="Text Size" loading={loading}>
            <Segmented label="Text Size" value={copy.font_size} choices={SIZES} onChange={(v) => set("font_size", v)} />
          </Row>
          <Row label="Line Spacing" loading={loading}>
            <Segmented
              label="Line Spacing"
              value={copy.font_spacing}
              choices={SPACINGS}
              onChange={(v) => set("font_spacing", v)}
            />
          </Row>
        </Section>

        <Section title="Podcasts">
          <Row label="Playback Speed" hint="For new episodes" loading={loading}>
            <select
              aria-label="Playback Speed"
              value={String(copy.playback_speed)}
              onChange={(event) => set("playback_speed", Number(event.target.value))}
              className="rounded-lg border border-line bg-raised px-3 py-1.5 text-sm text-ink"
            >
              {PLAYBACK_SPEEDS.map((speed) => (
                <option key={speed} value={String(speed)}>
                  {speed}×
                </option>
              ))}
            </select>
          </Row>
          <Row label="Autoplay" hint="Automatically play the next episode" loading={loading}>
            <Toggle label="Autoplay" checked={copy.autoplay_next} onChange={(v) => set("autoplay_next", v)} />
          </Row>
        </Section>

        <Section title="Reading Experience">
          <Row label="Read on Scroll" hint="Mark as you scroll" loading={loading}>
            <Toggle label="Read on Scroll" checked={copy.read_on_scroll} onChange={(v) => set("read_on_scroll", v)} />
          </Row>
          <Row label="AI Summaries" hint="AI-generated article summaries" loading={loading}>
            <Toggle
              label="AI Summaries"
              checked={copy.show_ai_summaries}
              onChange={(v) => set("show_ai_summaries", v)}
            />
          </Row>
          <Row label="Similar Articles" hint="Related content suggestions" loading={loading}>
            <Toggle
              label="Similar Articles"
              checked={copy.show_similar_articles}
              onChange={(v) => set("show_similar_articles", v)}
            />
          </Row>
        </Section>

        <OfflineReadingSection />

        <div className="flex justify-end pb-8">
          <Button onClick={save} disabled={!changed || busy}>
            Save Preferences
          </Button>
        </div>
      </div>
    </Screen>
  );
}
