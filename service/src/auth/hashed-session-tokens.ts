import { kyselyAdapter } from "@better-auth/kysely-adapter";
import type { BetterAuthOptions } from "better-auth";
import type { DBAdapter, DBTransactionAdapter, Where } from "better-auth/adapters";
import type { Kysely } from "kysely";

const SESSION = "session";
const TOKEN = "token";

type Row = Record<string, unknown>;
/** Stored hash -> the raw token a caller gave, for the rows of one call. */
type Known = Map<string, string>;

/**
 * Better Auth's Kysely adapter, except that a session's `token` is stored as its keyed hash:
 * whoever reads the database (or a copy of it) finds no token that signs anyone in. Better Auth
 * always looks a session up by the token the client sent, so every `token` in a where clause is
 * hashed on the way down, and a row found by a token comes back carrying that same raw token
 * (Better Auth sets cookies from it). Rows found otherwise — a user's session list — carry only the
 * hash, which opens nothing: hashing it again matches no row.
 */
export function hashedSessionTokenAdapter(db: Kysely<any>, type: "sqlite" | "postgres", hash: (token: string) => string) {
  return (options: BetterAuthOptions): DBAdapter => {
    const inner = kyselyAdapter(db, { type })(options);
    return {
      ...inner,
      ...hashingCalls(inner, hash),
      transaction: (run) => inner.transaction((trx) => run({ ...trx, ...hashingCalls(trx, hash) })),
    };
  };
}

function hashingCalls(inner: DBTransactionAdapter, hash: (token: string) => string): Partial<DBTransactionAdapter> {
  /** The where clause with every token hashed, and which raw token each hash stands for. */
  const hashWhere = (where: Where[] | undefined, known: Known = new Map()) => {
    const hashed = where?.map((w) => {
      if (w.field !== TOKEN) return w;
      const op = w.operator ?? "eq";
      if ((op === "eq" || op === "ne") && typeof w.value === "string") return { ...w, value: remember(w.value, known) };
      if ((op === "in" || op === "not_in") && Array.isArray(w.value)) return { ...w, value: (w.value as string[]).map((v) => remember(String(v), known)) };
      // Hashes keep equality only: any other comparison of tokens would silently answer wrong.
      throw new Error(`session tokens are stored hashed; "${op}" cannot compare them`);
    });
    return { where: hashed, known };
  };
  const remember = (raw: string, known: Known) => {
    const h = hash(raw);
    known.set(h, raw);
    return h;
  };
  /** A row's token as the caller knows it, when the caller gave it; otherwise the stored hash. */
  const restore = <T>(row: T, known: Known): T => {
    if (!row || typeof row !== "object") return row;
    const token = (row as Row)[TOKEN];
    return typeof token === "string" && known.has(token) ? { ...row, [TOKEN]: known.get(token) } : row;
  };
  const hashUpdate = (update: Row | undefined, known: Known) =>
    update && typeof update[TOKEN] === "string" ? { ...update, [TOKEN]: remember(update[TOKEN] as string, known) } : update;

  return {
    async create(args) {
      if (args.model !== SESSION || typeof args.data[TOKEN] !== "string") return inner.create(args);
      const known: Known = new Map();
      const data = { ...args.data, [TOKEN]: remember(args.data[TOKEN] as string, known) };
      return restore(await inner.create({ ...args, data }), known);
    },
    async findOne(args) {
      if (args.model !== SESSION) return inner.findOne(args);
      const { where, known } = hashWhere(args.where);
      return restore(await inner.findOne({ ...args, where: where! }), known);
    },
    async findMany<T>(args: Parameters<DBTransactionAdapter["findMany"]>[0]) {
      if (args.model !== SESSION) return inner.findMany<T>(args);
      const { where, known } = hashWhere(args.where);
      return (await inner.findMany<T>({ ...args, where })).map((row) => restore(row, known));
    },
    async count(args) {
      if (args.model !== SESSION) return inner.count(args);
      return inner.count({ ...args, where: hashWhere(args.where).where });
    },
    async update(args) {
      if (args.model !== SESSION) return inner.update(args);
      const { where, known } = hashWhere(args.where);
      return restore(await inner.update({ ...args, where: where!, update: hashUpdate(args.update, known)! }), known);
    },
    async updateMany(args) {
      if (args.model !== SESSION) return inner.updateMany(args);
      const { where, known } = hashWhere(args.where);
      return inner.updateMany({ ...args, where: where!, update: hashUpdate(args.update, known)! });
    },
    async delete(args) {
      if (args.model !== SESSION) return inner.delete(args);
      return inner.delete({ ...args, where: hashWhere(args.where).where! });
    },
    async deleteMany(args) {
      if (args.model !== SESSION) return inner.deleteMany(args);
      return inner.deleteMany({ ...args, where: hashWhere(args.where).where! });
    },
    async consumeOne(args) {
      if (args.model !== SESSION) return inner.consumeOne(args);
      const { where, known } = hashWhere(args.where);
      return restore(await inner.consumeOne({ ...args, where: where! }), known);
    },
    async incrementOne(args) {
      if (args.model !== SESSION) return inner.incrementOne(args);
      const { where, known } = hashWhere(args.where);
      return restore(await inner.incrementOne({ ...args, where: where!, set: hashUpdate(args.set as Row | undefined, known) }), known);
    },
  };
}

/**
 * Ends one of a user's sessions by its id. A session list holds only hashes, which Better Auth's
 * revoke-by-token cannot take, so sessions other than the caller's own are ended by id.
 */
export async function revokeSessionById(context: { adapter: Pick<DBAdapter, "deleteMany"> }, userId: string, sessionId: string): Promise<boolean> {
  const ended = await context.adapter.deleteMany({
    model: SESSION,
    where: [
      { field: "id", value: sessionId },
      { field: "userId", value: userId },
    ],
  });
  return ended > 0;
}
