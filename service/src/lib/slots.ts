/** At most `size` pieces of work at once; the others wait their turn in order. */
export class Slots {
  private busy = 0;
  private readonly waiting: (() => void)[] = [];

  constructor(private readonly size: number) {}

  async use<T>(work: () => Promise<T>): Promise<T> {
    if (this.busy >= this.size) await new Promise<void>((resolve) => this.waiting.push(resolve));
    else this.busy++;
    try {
      return await work();
    } finally {
      // The place passes straight to the next in line, or is given back.
      const next = this.waiting.shift();
      if (next) next();
      else this.busy--;
    }
  }
}

/** At most `size` pieces of work at once per key (e.g. a host), each key with its own line. */
export class KeyedSlots {
  private readonly byKey = new Map<string, { slots: Slots; users: number }>();

  constructor(private readonly size: number) {}

  async use<T>(key: string, work: () => Promise<T>): Promise<T> {
    const entry = this.byKey.get(key) ?? { slots: new Slots(this.size), users: 0 };
    this.byKey.set(key, entry);
    entry.users++;
    try {
      return await entry.slots.use(work);
    } finally {
      // A key nobody waits on is forgotten, so the map holds only the hosts being fetched.
      if (--entry.users === 0) this.byKey.delete(key);
    }
  }
}
