import { type Kysely, sql } from "kysely";

/**
 * Values every instance sharing one PostgreSQL database must agree on (the signing secret, the
 * integrations key, the public origin) when configuration does not give them. The first instance
 * to start puts its proposal in; every instance, the first included, then uses what the table
 * holds. The table is made here rather than by the migrations because the migrations themselves
 * need the keys.
 */
export async function agreeOnSettings(db: Kysely<any>, proposals: Record<string, () => string>): Promise<Record<string, string>> {
  return db.transaction().execute(async (tx) => {
    // Two instances starting at once must not both try to create the table.
    await sql`select pg_advisory_xact_lock(hashtext('tarvine shared settings'))`.execute(tx);
    await sql`create table if not exists shared_settings (name text primary key, value text not null)`.execute(tx);
    const agreed: Record<string, string> = {};
    for (const [name, propose] of Object.entries(proposals)) {
      await tx.insertInto("shared_settings").values({ name, value: propose() }).onConflict((oc) => oc.column("name").doNothing()).execute();
      const row = await tx.selectFrom("shared_settings").select("value").where("name", "=", name).executeTakeFirstOrThrow();
      agreed[name] = row.value as string;
    }
    return agreed;
  });
}
