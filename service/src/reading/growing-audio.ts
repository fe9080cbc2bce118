/**
 * The audio of a narration while it is being made: the encoded bytes so far, kept in memory, and
 * readers that follow it as it grows, the way a live stream is listened to. Twenty minutes of
 * speech is about 5 MB, so holding it until the file is written is cheap.
 */
export class GrowingAudio {
  private readonly parts: Buffer[] = [];
  private waiters: (() => void)[] = [];
  length = 0;
  state: "growing" | "complete" | "failed" = "growing";

  append(bytes: Buffer) {
    this.parts.push(bytes);
    this.length += bytes.length;
    this.wake();
  }

  end(state: "complete" | "failed") {
    this.state = state;
    this.wake();
  }

  bytes(): Buffer {
    return Buffer.concat(this.parts);
  }

  /** Resolves at the next change: more bytes, or the end. */
  changed(): Promise<void> {
    if (this.state !== "growing") return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  /** Every byte from the start as it arrives; ends with the audio, or errors if making it failed. */
  stream(): ReadableStream<Uint8Array> {
    let part = 0;
    return new ReadableStream<Uint8Array>({
      pull: async (controller) => {
        for (;;) {
          if (part < this.parts.length) {
            controller.enqueue(new Uint8Array(this.parts[part++]));
            return;
          }
          if (this.state === "complete") return controller.close();
          if (this.state === "failed") return controller.error(new Error("narration failed"));
          await this.changed();
        }
      },
    });
  }

  private wake() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w();
  }
}
