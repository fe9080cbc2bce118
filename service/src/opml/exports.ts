import { randomBytes } from "node:crypto";
import { mkdir, readdir, readFile, rename, rm, stat, writeFile } from "node:fs/promises";
import { join } from "node:path";

/** How long an export waits for its download. */
export const EXPORT_LIFETIME_MS = 3600_000;

/** Export names are unguessable: the download link carries no token, so the name is the permission. */
const NAME = /^[A-Za-z0-9_-]{32}$/;

export interface ExportFile {
  body: Buffer;
  filename: string;
}

/** The name a user sees for an export made at `at`. */
export function exportFileName(at: Date): string {
  return `feeds-${at.toISOString().slice(0, 10)}.opml`;
}

/**
 * Finished exports as files in the service's data directory, so a restart between the export and
 * its download loses nothing. Each file is written whole under a temporary name and then renamed.
 */
export class ExportFiles {
  private readonly dir: string;

  constructor(dataDir: string, private readonly now: () => number = Date.now) {
    this.dir = join(dataDir, "opml-exports");
  }

  /** Stores a document and answers its name. */
  async save(body: string): Promise<string> {
    await mkdir(this.dir, { recursive: true, mode: 0o700 });
    await this.prune();
    const name = randomBytes(24).toString("base64url");
    const part = join(this.dir, `${name}.part`);
    await writeFile(part, body, { mode: 0o600 });
    await rename(part, join(this.dir, `${name}.opml`));
    return name;
  }

  /** The stored document of that name, or null when there is none or it has expired. */
  async open(name: string): Promise<ExportFile | null> {
    if (!NAME.test(name)) return null;
    const path = join(this.dir, `${name}.opml`);
    try {
      const info = await stat(path);
      if (this.now() - info.mtimeMs > EXPORT_LIFETIME_MS) return null;
      return { body: await readFile(path), filename: exportFileName(info.mtime) };
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code === "ENOENT") return null;
      throw err;
    }
  }

  /** Removes expired exports and temporary files a stopped service left behind. */
  async prune(): Promise<void> {
    let names: string[];
    try {
      names = await readdir(this.dir);
    } catch {
      return;
    }
    for (const name of names) {
      const path = join(this.dir, name);
      const info = await stat(path).catch(() => null);
      if (info && this.now() - info.mtimeMs > EXPORT_LIFETIME_MS) await rm(path, { force: true });
    }
  }
}
