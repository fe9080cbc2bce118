import { execFile } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { mkdir, mkdtemp, rename, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { OPUS_ARGS } from "../reading/speech.js";
import { DEMO_SHOWS, type DemoEpisode, type DemoShow } from "./content.js";
import { demoImage } from "./images.js";

/**
 * The demo shows' media: each episode's script spoken by eSpeak NG and encoded by FFmpeg into the
 * episode's format (a WebM video gets a slowly changing picture). Made once, the first time the
 * service starts, into `demo-media` in the data directory; later starts find them there.
 */

const run = promisify(execFile);

export const MEDIA_TYPES: Record<DemoEpisode["format"], string> = { opus: "audio/ogg", mp3: "audio/mpeg", webm: "video/webm" };

const ENCODE: Record<DemoEpisode["format"], (wav: string, picture: string) => string[]> = {
  opus: (wav) => ["-i", wav, ...OPUS_ARGS, "-f", "ogg"],
  mp3: (wav) => ["-i", wav, "-c:a", "libmp3lame", "-b:a", "64k", "-f", "mp3"],
  webm: (wav, picture) => [
    "-loop", "1", "-framerate", "10", "-i", picture, "-i", wav,
    "-vf", "hue=h=t*24,format=yuv420p", "-c:v", "libvpx", "-b:v", "300k", "-deadline", "realtime", "-cpu-used", "8",
    ...OPUS_ARGS, "-shortest", "-f", "webm",
  ],
};

export interface MediaInfo {
  bytes: number;
  seconds: number;
}

const dirOf = (dataDir: string) => join(dataDir, "demo-media");
export const mediaFileName = (show: DemoShow, ep: DemoEpisode) => `${show.name}-${ep.n}.${ep.format}`;
const infoPath = (dataDir: string, file: string) => join(dirOf(dataDir), `${file}.json`);

export function mediaPath(dataDir: string, file: string) {
  return join(dirOf(dataDir), file);
}

/** Size and length of an episode's media once it has been made, else null. */
export function mediaInfo(dataDir: string, show: DemoShow, ep: DemoEpisode): MediaInfo | null {
  const path = infoPath(dataDir, mediaFileName(show, ep));
  if (!existsSync(path)) return null;
  try {
    return JSON.parse(readFileSync(path, "utf8")) as MediaInfo;
  } catch {
    return null;
  }
}

/** Seconds of a PCM WAV file of known size: data bytes over bytes per second. */
function wavSeconds(wav: Buffer): number {
  const byteRate = wav.readUInt32LE(28);
  return Math.round((wav.length - 44) / byteRate);
}

async function makeEpisode(dataDir: string, show: DemoShow, ep: DemoEpisode, signal?: AbortSignal) {
  const file = mediaFileName(show, ep);
  const tmp = await mkdtemp(join(tmpdir(), "tarvine-demo-media-"));
  try {
    const wav = join(tmp, "speech.wav");
    const script = join(tmp, "script.txt");
    const picture = join(tmp, "picture.png");
    await writeFile(script, ep.script);
    await writeFile(picture, demoImage("clip-frame")!);
    await run("espeak-ng", ["-v", "en", "-w", wav, "-f", script], { signal });
    const seconds = wavSeconds(readFileSync(wav));
    // Made under a temporary name and renamed: a half-made file is never served.
    const part = join(dirOf(dataDir), `${file}.part`);
    await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...ENCODE[ep.format](wav, picture), part], { signal });
    await rename(part, mediaPath(dataDir, file));
    const info: MediaInfo = { bytes: (await stat(mediaPath(dataDir, file))).size, seconds };
    await writeFile(`${infoPath(dataDir, file)}.part`, JSON.stringify(info));
    await rename(`${infoPath(dataDir, file)}.part`, infoPath(dataDir, file));
  } finally {
    await rm(tmp, { recursive: true, force: true });
  }
}

const preparing = new Map<string, Promise<void>>();

/**
 * Makes every episode's media that is missing, one at a time; one run per data directory. The
 * signal stops it (the service is stopping).
 */
export function prepareDemoMedia(dataDir: string, signal?: AbortSignal): Promise<void> {
  let p = preparing.get(dataDir);
  if (!p) {
    p = (async () => {
      await mkdir(dirOf(dataDir), { recursive: true, mode: 0o700 });
      for (const show of DEMO_SHOWS) {
        for (const ep of show.episodes) if (!mediaInfo(dataDir, show, ep)) await makeEpisode(dataDir, show, ep, signal);
      }
    })().finally(() => preparing.delete(dataDir));
    preparing.set(dataDir, p);
  }
  return p;
}
