import { type ChildProcess, execFile, spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

/**
 * Speech as Ogg Opus, made offline: eSpeak NG speaks the text as PCM, which is piped straight into
 * FFmpeg's Opus encoder. Both stream, so the first seconds of audio exist a moment after the start
 * however long the text is, and the caller can hand them out while the rest is still being made.
 */
export interface Speaker {
  /** Whether a voice for the language (a tag such as "en" or "pt-BR") is installed. */
  hasVoice(language: string): Promise<boolean>;
  /**
   * Speaks the text, handing each piece of the Ogg Opus stream to `onAudio` as it is encoded, and
   * resolves with the length in seconds. Rejects with NoVoice, or when a tool fails or the signal
   * aborts.
   */
  speak(text: string, language: string, onAudio: (bytes: Buffer) => void, signal?: AbortSignal): Promise<number>;
}

export class NoVoice extends Error {}

const WAV_HEADER_BYTES = 44;
const STDERR_KEEP = 2000;

/** Opus at a speech bit rate: about 3 MB for twenty minutes of narration. */
export const OPUS_ARGS = ["-c:a", "libopus", "-b:a", "32k", "-application", "voip", "-compression_level", "5"];

function collectStderr(child: ChildProcess): () => string {
  let text = "";
  child.stderr?.on("data", (b: Buffer) => {
    if (text.length < STDERR_KEEP) text += b.toString("utf8");
  });
  return () => text.trim().slice(0, 300);
}

function exited(child: ChildProcess, name: string, stderr: () => string): Promise<void> {
  return new Promise((resolve, reject) => {
    child.on("error", (err) => reject(new Error(`${name}: ${err.message}`)));
    child.on("close", (code, sig) => (code === 0 ? resolve() : reject(new Error(`${name} exited with ${code ?? sig}: ${stderr()}`))));
  });
}

export class EspeakOpus implements Speaker {
  private voices: Promise<Set<string>> | null = null;

  async hasVoice(language: string): Promise<boolean> {
    this.voices ??= promisify(execFile)("espeak-ng", ["--voices"]).then(({ stdout }) => {
      const set = new Set<string>();
      for (const line of stdout.split("\n").slice(1)) {
        const lang = line.trim().split(/\s+/)[1];
        if (lang) set.add(lang.toLowerCase()).add(lang.split("-")[0].toLowerCase());
      }
      return set;
    });
    const wanted = language.toLowerCase();
    const voices = await this.voices;
    return voices.has(wanted) || voices.has(wanted.split("-")[0]);
  }

  async speak(text: string, language: string, onAudio: (bytes: Buffer) => void, signal?: AbortSignal): Promise<number> {
    if (!(await this.hasVoice(language))) throw new NoVoice(language);
    // Text goes through a private file: eSpeak reads it whole, with no limit on a command line.
    const dir = await mkdtemp(join(tmpdir(), "tarvine-narration-"));
    const input = join(dir, "text.txt");
    await writeFile(input, text, { mode: 0o600 });
    const espeak = spawn("espeak-ng", ["-v", language, "--stdout", "-f", input], { stdio: ["ignore", "pipe", "pipe"], signal });
    // Watched from the start: a process that fails at once may be gone before its output is read.
    const espeakDone = exited(espeak, "espeak-ng", collectStderr(espeak));
    espeakDone.catch(() => {});
    let encoder: ChildProcess | null = null;
    let pcmBytes = 0;
    let sampleRate = 0;
    try {
      const header = await firstBytes(espeak.stdout, WAV_HEADER_BYTES);
      if (header.length < WAV_HEADER_BYTES || header.toString("ascii", 0, 4) !== "RIFF") {
        await espeakDone;
        throw new Error("espeak-ng produced no audio");
      }
      sampleRate = header.readUInt32LE(24);
      encoder = spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-f", "s16le", "-ar", String(sampleRate), "-ac", "1", "-i", "pipe:0", ...OPUS_ARGS, "-flush_packets", "1", "-f", "ogg", "pipe:1"], {
        stdio: ["pipe", "pipe", "pipe"],
        signal,
      });
      const encoderDone = exited(encoder, "ffmpeg", collectStderr(encoder));
      encoder.stdout!.on("data", (b: Buffer) => onAudio(b));
      // A closed encoder input surfaces as the encoder's own exit status.
      encoder.stdin!.on("error", () => {});
      espeak.stdout.on("data", (b: Buffer) => {
        pcmBytes += b.length;
        if (!encoder!.stdin!.write(b)) espeak.stdout.pause();
      });
      encoder.stdin!.on("drain", () => espeak.stdout.resume());
      espeak.stdout.on("end", () => encoder!.stdin!.end());
      espeak.stdout.resume();
      await Promise.all([espeakDone, encoderDone]);
    } catch (err) {
      espeak.kill("SIGKILL");
      encoder?.kill("SIGKILL");
      throw err;
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
    return Math.round(pcmBytes / 2 / sampleRate);
  }
}

/** Reads exactly `n` bytes from the start of a stream (fewer if it ends first), leaving it paused after them. */
function firstBytes(stream: NodeJS.ReadableStream & { unshift(b: Buffer): void; pause(): unknown }, n: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    let have = 0;
    const done = (buf: Buffer) => {
      stream.off("data", onData);
      stream.off("end", onEnd);
      stream.off("error", reject);
      stream.pause();
      resolve(buf);
    };
    const onData = (b: Buffer) => {
      parts.push(b);
      have += b.length;
      if (have < n) return;
      const all = Buffer.concat(parts);
      stream.off("data", onData);
      stream.pause();
      if (all.length > n) stream.unshift(all.subarray(n));
      done(all.subarray(0, n));
    };
    const onEnd = () => done(Buffer.concat(parts));
    stream.on("data", onData);
    stream.on("end", onEnd);
    stream.on("error", reject);
  });
}
