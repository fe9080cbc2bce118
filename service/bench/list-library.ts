/**
 * Prepares a data directory for the article-list benchmark: one account with a password, a feed
 * of many articles and a second, smaller feed, then prints what the benchmark needs as one JSON
 * line: {"email", "password", "token", "big", "small"} (the two subscription ids). Start the
 * service on the directory afterwards (TARVINE_SERVICE_DATA_DIR) and sign in as usual.
 *
 *   node --import tsx bench/list-library.ts <data dir> [items in the big feed] [in the small one]
 */
import { join } from "node:path";
import { createService } from "../src/service.js";
import { fillLibrary } from "./fill.js";

const [dataDir, bigArg = "100000", smallArg = "200"] = process.argv.slice(2);
if (!dataDir) throw new Error("usage: list-library.ts <data dir> [big feed items] [small feed items]");
const sizes = [Number(bigArg), Number(smallArg)];
if (!sizes.every((n) => Number.isInteger(n) && n > 0)) throw new Error(`item counts must be positive integers: ${bigArg} ${smallArg}`);

const email = "lists@bench.example.test";
const password = "list-bench-password";
const databasePath = join(dataDir, "service.sqlite");
const svc = await createService({
  settings: { dataDir, database: { kind: "sqlite", path: databasePath }, refreshMinutes: 0, seedDemo: false },
  log: () => {},
});
try {
  await svc.auth.api.signUpEmail({ body: { email, password, name: "List Bench" } });
  const ctx = await svc.auth.$context;
  const user = await ctx.internalAdapter.findUserByEmail(email);
  if (!user) throw new Error("the bench account was not created");
  await ctx.internalAdapter.updateUser(user.user.id, { emailVerified: true });
  const [big, small] = fillLibrary(databasePath, user.user.id, sizes, { withContent: true });
  const res = await svc.auth.api.signInEmail({ body: { email, password }, returnHeaders: true });
  const token = res.headers.get("set-auth-token");
  if (!token) throw new Error("sign-in gave no token");
  console.log(JSON.stringify({ email, password, token, big, small }));
} finally {
  await svc.close();
}
