import { podcastRss } from "./render.js";

/**
 * "Signal Tones", a show of a few seconds of generated tones as WAV. It is served at once, with no
 * speech to make, so browser journeys can subscribe to a show and play it on a service that has
 * just started. Not part of the demo account's library.
 */
interface ToneEpisode {
  n: number;
  title: string;
  hoursAgo: number;
  notes: string;
  /** Frequencies of the tones that make up the generated audio. */
  tones: number[];
}

export const TONE_SHOW = {
  name: "signal-tones",
  title: "Signal Tones",
  artist: "Tarvine Demo Studio",
  description: "A tiny demo podcast whose episodes are a few seconds of generated tones.",
  episodes: [
    { n: 3, title: "Episode 3: A major chord", hoursAgo: 6, notes: "Three notes, one after another.", tones: [261.63, 329.63, 392.0] },
    { n: 2, title: "Episode 2: Call and answer", hoursAgo: 80, notes: "Two tones taking turns.", tones: [440, 554.37, 440, 554.37] },
    { n: 1, title: "Episode 1: The test tone", hoursAgo: 200, notes: "Where every show begins.", tones: [440, 440] },
  ] satisfies ToneEpisode[],
};

export function renderToneShow(origin: string): string {
  const episodes = TONE_SHOW.episodes.map((e) => ({
    ...e,
    media: { url: `${origin}/demo/audio/${TONE_SHOW.name}-${e.n}.wav`, bytes: wavBytes(e.tones.length), type: "audio/wav", seconds: Math.round(e.tones.length * TONE_SECONDS) },
  }));
  return podcastRss(TONE_SHOW, origin, episodes);
}

const SAMPLE_RATE = 8000;
const TONE_SECONDS = 1.5;

function wavBytes(tones: number) {
  return 44 + Math.round(tones * TONE_SECONDS * SAMPLE_RATE) * 2;
}

/** A mono 16-bit PCM WAV of the given tones, each faded in and out so there are no clicks. */
export function renderTones(tones: number[]): Buffer {
  const perTone = Math.round(TONE_SECONDS * SAMPLE_RATE);
  const samples = tones.length * perTone;
  const buf = Buffer.alloc(44 + samples * 2);
  buf.write("RIFF", 0);
  buf.writeUInt32LE(36 + samples * 2, 4);
  buf.write("WAVE", 8);
  buf.write("fmt ", 12);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(SAMPLE_RATE, 24);
  buf.writeUInt32LE(SAMPLE_RATE * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write("data", 36);
  buf.writeUInt32LE(samples * 2, 40);
  const fade = Math.round(0.05 * SAMPLE_RATE);
  tones.forEach((f, t) => {
    for (let i = 0; i < perTone; i++) {
      const env = Math.min(1, i / fade, (perTone - i) / fade);
      const v = Math.sin((2 * Math.PI * f * i) / SAMPLE_RATE) * 0.3 * env;
      buf.writeInt16LE(Math.round(v * 32767), 44 + (t * perTone + i) * 2);
    }
  });
  return buf;
}
