import { type Kysely, type Migration, type MigrationProvider, Migrator, sql } from "kysely";
import { bodySearchText, ITEM_SEARCH_DOCUMENT } from "./full-text.js";
import { isPostgres } from "./dialect.js";
import { SHOWN_ITEM_COLUMNS } from "./schema.js";
import type { SecretHashes, WebhookSecretBox } from "../lib/keys.js";
import { API_KEY_RATE_LIMIT } from "../lib/api-key-budget.js";

/**
 * 0013's PostgreSQL search document, kept as it was: its body was the raw HTML with tags cut out
 * by a pattern, so entities and text inside broken markup were indexed. 0017 replaced it.
 */
const ITEM_SEARCH_DOCUMENT_0013 =
  "setweight(to_tsvector('english'::regconfig, coalesce(title, '')), 'A') || " +
  "setweight(to_tsvector('english'::regconfig, coalesce(summary, '')), 'B') || " +
  "setweight(to_tsvector('english'::regconfig, coalesce(author, '')), 'C') || " +
  "setweight(to_tsvector('english'::regconfig, regexp_replace(left(coalesce(content, ''), 200000), '<[^>]*>', ' ', 'g')), 'D')";

/** SQLite's FTS5 index over items, reading its text from `items` by rowid, kept by triggers. */
async function createItemsFts(db: Kysely<any>, body: "content" | "search_text") {
  const cols = `title, summary, author, ${body}`;
  const newCols = `new.title, new.summary, new.author, new.${body}`;
  const oldCols = `old.title, old.summary, old.author, old.${body}`;
  await sql`create virtual table items_fts using fts5(${sql.raw(cols)}, content='items', tokenize='porter unicode61 remove_diacritics 2')`.execute(db);
  await sql`create trigger items_fts_ins after insert on items begin
    insert into items_fts(rowid, ${sql.raw(cols)}) values (new.rowid, ${sql.raw(newCols)});
  end`.execute(db);
  await sql`create trigger items_fts_del after delete on items begin
    insert into items_fts(items_fts, rowid, ${sql.raw(cols)}) values ('delete', old.rowid, ${sql.raw(oldCols)});
  end`.execute(db);
  await sql`create trigger items_fts_upd after update of ${sql.raw(cols)} on items begin
    insert into items_fts(items_fts, rowid, ${sql.raw(cols)}) values ('delete', old.rowid, ${sql.raw(oldCols)});
    insert into items_fts(rowid, ${sql.raw(cols)}) values (new.rowid, ${sql.raw(newCols)});
  end`.execute(db);
  await sql`insert into items_fts(items_fts) values ('rebuild')`.execute(db);
}

async function dropItemsFts(db: Kysely<any>) {
  for (const t of ["items_fts_ins", "items_fts_del", "items_fts_upd"]) await sql`drop trigger if exists ${sql.raw(t)}`.execute(db);
  await sql`drop table if exists items_fts`.execute(db);
}

/** 0012's counter update: the statement's rows paired by key. */
const unreadByJoin = sql.raw(`
  update feed_counts c set unread = c.unread + d.delta
  from (
    select n.user_id, n.feed_id, n.item_type, sum(o.is_read - n.is_read) as delta
    from old_rows o join new_rows n on n.user_id = o.user_id and n.item_id = o.item_id
    where o.is_read <> n.is_read
    group by n.user_id, n.feed_id, n.item_type
  ) d
  where c.user_id = d.user_id and c.feed_id = d.feed_id and c.item_type = d.item_type`);

/**
 * The unread rows after the statement minus those before it, per counter, with no join: the
 * function's plan is made once per connection, often for a one-row update, and a join planned for
 * one row compares every pair of rows when the statement then marks a whole library.
 */
const unreadBySums = sql.raw(`
  update feed_counts c set unread = c.unread + d.delta
  from (
    select user_id, feed_id, item_type, sum(unread) as delta
    from (
      select user_id, feed_id, item_type, 1 - is_read as unread from new_rows
      union all
      select user_id, feed_id, item_type, is_read - 1 from old_rows
    ) changed
    group by user_id, feed_id, item_type
    having sum(unread) <> 0
  ) d
  where c.user_id = d.user_id and c.feed_id = d.feed_id and c.item_type = d.item_type`);

/**
 * The reading tables, written with Kysely's schema builder only (no SQLite-specific SQL) so that the
 * same migrations run against PostgreSQL. Better Auth migrates its own tables separately.
 */
const migrations: Record<string, Migration> = {
  "0001_reading": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("feeds")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("url", "text", (c) => c.notNull().unique())
        .addColumn("title", "text", (c) => c.notNull())
        .addColumn("website", "text")
        .addColumn("description", "text")
        .addColumn("source_type", "text", (c) => c.notNull())
        .addColumn("avatar_url", "text")
        .addColumn("artist", "text")
        .addColumn("language", "text")
        .addColumn("etag", "text")
        .addColumn("last_modified", "text")
        .addColumn("last_fetched_at", "text")
        .addColumn("last_update", "text")
        .addColumn("error_count", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("last_error", "text")
        .addColumn("history_capped", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("created_at", "text", (c) => c.notNull())
        .execute();

      await db.schema
        .createTable("items")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("feed_id", "text", (c) => c.notNull().references("feeds.id").onDelete("cascade"))
        .addColumn("guid", "text", (c) => c.notNull())
        .addColumn("item_type", "text", (c) => c.notNull())
        .addColumn("title", "text", (c) => c.notNull())
        .addColumn("canonical_url", "text")
        .addColumn("author", "text")
        .addColumn("published_at", "text", (c) => c.notNull())
        .addColumn("summary", "text")
        .addColumn("content", "text")
        .addColumn("media_url", "text")
        .addColumn("audio_url", "text")
        .addColumn("media_mime", "text")
        .addColumn("artwork_url", "text")
        .addColumn("duration_seconds", "integer")
        .addColumn("language", "text")
        .addColumn("created_at", "text", (c) => c.notNull())
        .addUniqueConstraint("items_feed_guid", ["feed_id", "guid"])
        .execute();

      await db.schema
        .createTable("folders")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("name", "text", (c) => c.notNull())
        .addColumn("parent_id", "text", (c) => c.references("folders.id").onDelete("set null"))
        .addColumn("depth", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("is_pinned", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("created_at", "text", (c) => c.notNull())
        .execute();
      await db.schema.createIndex("folders_user").on("folders").columns(["user_id", "name"]).execute();

      await db.schema
        .createTable("subscriptions")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("feed_id", "text", (c) => c.notNull().references("feeds.id").onDelete("cascade"))
        .addColumn("title", "text")
        .addColumn("folder_id", "text", (c) => c.references("folders.id").onDelete("set null"))
        .addColumn("is_pinned", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("is_active", "integer", (c) => c.notNull().defaultTo(1))
        .addColumn("notify_on_new", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("playback_speed", "real")
        .addColumn("newsletter_address", "text")
        .addColumn("created_at", "text", (c) => c.notNull())
        .addUniqueConstraint("subscriptions_user_feed", ["user_id", "feed_id"])
        .execute();
      await db.schema.createIndex("subscriptions_feed").on("subscriptions").column("feed_id").execute();

      await db.schema
        .createTable("user_items")
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("item_id", "text", (c) => c.notNull().references("items.id").onDelete("cascade"))
        .addColumn("feed_id", "text", (c) => c.notNull())
        .addColumn("item_type", "text", (c) => c.notNull())
        .addColumn("published_at", "text", (c) => c.notNull())
        .addColumn("is_read", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("is_saved", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("saved_at", "text")
        .addColumn("notes", "text")
        .addColumn("prefers_full_content", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("playback_position", "integer")
        .addColumn("last_played_at", "text")
        .addPrimaryKeyConstraint("user_items_pk", ["user_id", "item_id"])
        .execute();
      // Newest-first lists page on (published_at, item_id); unread counts group by feed.
      await db.schema
        .createIndex("user_items_list")
        .on("user_items")
        .columns(["user_id", "item_type", "published_at", "item_id"])
        .execute();
      await db.schema
        .createIndex("user_items_feed")
        .on("user_items")
        .columns(["user_id", "feed_id", "is_read"])
        .execute();

      await db.schema
        .createTable("tags")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("name", "text", (c) => c.notNull())
        .addColumn("created_at", "text", (c) => c.notNull())
        .addUniqueConstraint("tags_user_name", ["user_id", "name"])
        .execute();

      await db.schema
        .createTable("item_tags")
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("item_id", "text", (c) => c.notNull().references("items.id").onDelete("cascade"))
        .addColumn("tag_id", "text", (c) => c.notNull().references("tags.id").onDelete("cascade"))
        .addPrimaryKeyConstraint("item_tags_pk", ["user_id", "item_id", "tag_id"])
        .execute();
      await db.schema.createIndex("item_tags_tag").on("item_tags").columns(["tag_id", "item_id"]).execute();

      await db.schema
        .createTable("preferences")
        .addColumn("user_id", "text", (c) => c.primaryKey())
        .addColumn("data", "text", (c) => c.notNull())
        .addColumn("updated_at", "text", (c) => c.notNull())
        .execute();

      await db.schema
        .createTable("saved_searches")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("name", "text", (c) => c.notNull())
        .addColumn("query_data", "text", (c) => c.notNull())
        .addColumn("created_at", "text", (c) => c.notNull())
        .addColumn("updated_at", "text", (c) => c.notNull())
        .execute();

      await db.schema
        .createTable("playback_queue")
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("item_id", "text", (c) => c.notNull().references("items.id").onDelete("cascade"))
        .addColumn("position", "integer", (c) => c.notNull())
        .addColumn("added_at", "text", (c) => c.notNull())
        .addPrimaryKeyConstraint("playback_queue_pk", ["user_id", "item_id"])
        .execute();
    },
    async down(db: Kysely<any>) {
      for (const t of [
        "playback_queue",
        "saved_searches",
        "preferences",
        "item_tags",
        "tags",
        "user_items",
        "subscriptions",
        "folders",
        "items",
        "feeds",
      ]) {
        await db.schema.dropTable(t).ifExists().execute();
      }
    },
  },
  // Unread and total counts per (user, feed, item type), kept by triggers on user_items. Counting
  // a large library row by row on every sidebar load is far too slow; the triggers make every
  // write path keep the numbers right without each one having to remember to.
  "0002_feed_counts": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("feed_counts")
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("feed_id", "text", (c) => c.notNull())
        .addColumn("item_type", "text", (c) => c.notNull())
        .addColumn("total", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("unread", "integer", (c) => c.notNull().defaultTo(0))
        .addPrimaryKeyConstraint("feed_counts_pk", ["user_id", "feed_id", "item_type"])
        .execute();
      await sql`insert into feed_counts (user_id, feed_id, item_type, total, unread)
        select user_id, feed_id, item_type, count(*), sum(1 - is_read) from user_items group by user_id, feed_id, item_type`.execute(db);

      const upsert = (sign: string, row: "new" | "old") => sql.raw(`
        insert into feed_counts (user_id, feed_id, item_type, total, unread)
        values (${row}.user_id, ${row}.feed_id, ${row}.item_type, ${sign}1, ${sign}(1 - ${row}.is_read))
        on conflict (user_id, feed_id, item_type) do update
        set total = feed_counts.total ${sign} 1, unread = feed_counts.unread ${sign} (1 - ${row}.is_read)`);
      const flip = sql.raw(`
        update feed_counts set unread = unread + (old.is_read - new.is_read)
        where user_id = new.user_id and feed_id = new.feed_id and item_type = new.item_type`);

      if (isPostgres(db)) {
        await sql`create function feed_counts_ins() returns trigger language plpgsql as $$ begin ${upsert("+", "new")}; return null; end $$`.execute(db);
        await sql`create function feed_counts_del() returns trigger language plpgsql as $$ begin ${upsert("-", "old")}; return null; end $$`.execute(db);
        await sql`create function feed_counts_upd() returns trigger language plpgsql as $$ begin ${flip}; return null; end $$`.execute(db);
        await sql`create trigger user_items_ins after insert on user_items for each row execute function feed_counts_ins()`.execute(db);
        await sql`create trigger user_items_del after delete on user_items for each row execute function feed_counts_del()`.execute(db);
        await sql`create trigger user_items_upd after update of is_read on user_items for each row when (old.is_read <> new.is_read) execute function feed_counts_upd()`.execute(db);
      } else {
        await sql`create trigger user_items_ins after insert on user_items begin ${upsert("+", "new")}; end`.execute(db);
        await sql`create trigger user_items_del after delete on user_items begin ${upsert("-", "old")}; end`.execute(db);
        await sql`create trigger user_items_upd after update of is_read on user_items when old.is_read <> new.is_read begin ${flip}; end`.execute(db);
      }
    },
    async down(db: Kysely<any>) {
      const pg = isPostgres(db);
      for (const t of ["ins", "del", "upd"]) {
        await sql`drop trigger if exists ${sql.raw(`user_items_${t}`)} ${sql.raw(pg ? "on user_items" : "")}`.execute(db);
        if (pg) await sql`drop function if exists ${sql.raw(`feed_counts_${t}`)}()`.execute(db);
      }
      await db.schema.dropTable("feed_counts").ifExists().execute();
    },
  },
  // Lists that span item types ("everything, newest first") need their own order index.
  "0003_user_items_newest": {
    async up(db: Kysely<any>) {
      await db.schema.createIndex("user_items_newest").on("user_items").columns(["user_id", "published_at", "item_id"]).execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropIndex("user_items_newest").ifExists().execute();
    },
  },
  "0004_opml": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("opml_jobs")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("type", "text", (c) => c.notNull())
        .addColumn("filename", "text")
        .addColumn("status", "text", (c) => c.notNull())
        .addColumn("total_feeds", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("imported_feeds", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("failed_feeds", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("duplicate_feeds", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("failed_feeds_log", "text", (c) => c.notNull().defaultTo("[]"))
        .addColumn("subscription_ids", "text", (c) => c.notNull().defaultTo("[]"))
        .addColumn("created_at", "text", (c) => c.notNull())
        .addColumn("completed_at", "text")
        .execute();
      await db.schema.createIndex("opml_jobs_user").on("opml_jobs").columns(["user_id", "created_at"]).execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("opml_jobs").ifExists().execute();
    },
  },
  "0005_webhooks": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("webhooks")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("name", "text")
        .addColumn("url", "text", (c) => c.notNull())
        .addColumn("events", "text", (c) => c.notNull())
        .addColumn("secret", "text", (c) => c.notNull())
        .addColumn("is_active", "integer", (c) => c.notNull().defaultTo(1))
        .addColumn("disabled_reason", "text")
        .addColumn("consecutive_failures", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("created_at", "text", (c) => c.notNull())
        .addColumn("updated_at", "text", (c) => c.notNull())
        .execute();
      await db.schema.createIndex("webhooks_user").on("webhooks").column("user_id").execute();
      await db.schema
        .createTable("webhook_deliveries")
        .addColumn("id", "text", (c) => c.primaryKey())
        .addColumn("webhook_id", "text", (c) => c.notNull().references("webhooks.id").onDelete("cascade"))
        .addColumn("event_id", "text", (c) => c.notNull())
        .addColumn("event_type", "text", (c) => c.notNull())
        .addColumn("payload", "text", (c) => c.notNull())
        .addColumn("status", "text", (c) => c.notNull())
        .addColumn("attempts", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("response_status", "integer")
        .addColumn("error", "text")
        .addColumn("created_at", "text", (c) => c.notNull())
        .addColumn("updated_at", "text", (c) => c.notNull())
        .execute();
      await db.schema.createIndex("webhook_deliveries_hook").on("webhook_deliveries").columns(["webhook_id", "created_at"]).execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("webhook_deliveries").ifExists().execute();
      await db.schema.dropTable("webhooks").ifExists().execute();
    },
  },
  "0006_integrations": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("integrations")
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("service", "text", (c) => c.notNull())
        .addColumn("config", "text", (c) => c.notNull())
        .addColumn("needs_reconnect", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("created_at", "text", (c) => c.notNull())
        .addPrimaryKeyConstraint("integrations_pk", ["user_id", "service"])
        .execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("integrations").ifExists().execute();
    },
  },
  "0007_episode_details": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("items").addColumn("episode_number", "integer").execute();
      await db.schema.alterTable("items").addColumn("explicit", "integer", (c) => c.notNull().defaultTo(0)).execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.alterTable("items").dropColumn("explicit").execute();
      await db.schema.alterTable("items").dropColumn("episode_number").execute();
    },
  },
  // What the reader shows beyond the feed's own text: the platform an item comes from, the
  // extractive summary, the article page's extracted text and offline translations, each cached.
  "0008_reader_extras": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("items").addColumn("platform_metadata", "text").execute();
      await db.schema.alterTable("items").addColumn("ai_summary", "text").execute();
      await db.schema
        .createTable("full_contents")
        .addColumn("item_id", "text", (c) => c.primaryKey().references("items.id").onDelete("cascade"))
        .addColumn("title", "text")
        .addColumn("content", "text", (c) => c.notNull())
        .addColumn("fetched_at", "text", (c) => c.notNull())
        .execute();
      await db.schema
        .createTable("translations")
        .addColumn("item_id", "text", (c) => c.notNull().references("items.id").onDelete("cascade"))
        .addColumn("target", "text", (c) => c.notNull())
        .addColumn("basis", "text", (c) => c.notNull())
        .addColumn("source_language", "text")
        .addColumn("status", "text", (c) => c.notNull())
        .addColumn("title", "text")
        .addColumn("body", "text")
        .addColumn("summary", "text")
        .addColumn("truncated", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("error", "text")
        .addColumn("created_at", "text", (c) => c.notNull())
        .addPrimaryKeyConstraint("translations_pk", ["item_id", "target", "basis"])
        .execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("translations").ifExists().execute();
      await db.schema.dropTable("full_contents").ifExists().execute();
      await db.schema.alterTable("items").dropColumn("ai_summary").execute();
      await db.schema.alterTable("items").dropColumn("platform_metadata").execute();
    },
  },
  // Read state is left out of every index, so that marking a whole library read rewrites only
  // the rows (and lets PostgreSQL update them in place) instead of also moving hundreds of
  // thousands of index entries. Lists of one feed walk the feed's items newest first instead.
  "0009_feed_index_without_read_state": {
    async up(db: Kysely<any>) {
      await db.schema.dropIndex("user_items_feed").execute();
      await db.schema.createIndex("user_items_feed_newest").on("user_items").columns(["user_id", "feed_id", "published_at", "item_id"]).execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropIndex("user_items_feed_newest").ifExists().execute();
      await db.schema.createIndex("user_items_feed").on("user_items").columns(["user_id", "feed_id", "is_read"]).execute();
    },
  },
  "0010_narrations": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("narrations")
        .addColumn("item_id", "text", (c) => c.notNull().references("items.id").onDelete("cascade"))
        // The translation's language, or "" for the original text.
        .addColumn("target", "text", (c) => c.notNull())
        .addColumn("surface", "text", (c) => c.notNull())
        .addColumn("file", "text", (c) => c.notNull())
        .addColumn("duration_seconds", "integer")
        .addColumn("truncated", "integer", (c) => c.notNull().defaultTo(0))
        .addColumn("created_at", "text", (c) => c.notNull())
        .addPrimaryKeyConstraint("narrations_pk", ["item_id", "target", "surface"])
        .execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("narrations").ifExists().execute();
    },
  },
  // Narrations are made in the background: a row exists from the request on.
  "0011_narration_states": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("narrations").addColumn("status", "text", (c) => c.notNull().defaultTo("ready")).execute();
      await db.schema.alterTable("narrations").addColumn("error", "text").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.alterTable("narrations").dropColumn("error").execute();
      await db.schema.alterTable("narrations").dropColumn("status").execute();
    },
  },
  // On PostgreSQL the read counters follow an update once per statement instead of once per row.
  // Run for each row, the trigger rewrote the same few counter rows over and over, each time
  // behind a longer chain of dead versions: marking 200,000 items read took minutes. The
  // statement's old and new rows are now compared in one grouped query. (A trigger with
  // transition tables cannot name its columns, so it runs after every update of user_items and
  // finds the read-state changes itself.) SQLite has no statement triggers and keeps its own.
  "0012_read_counts_per_statement": {
    async up(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`drop trigger user_items_upd on user_items`.execute(db);
      await sql`drop function feed_counts_upd()`.execute(db);
      await sql`create function feed_counts_upd() returns trigger language plpgsql as $$ begin ${unreadByJoin}; return null; end $$`.execute(db);
      await sql`create trigger user_items_upd after update on user_items
        referencing old table as old_rows new table as new_rows
        for each statement execute function feed_counts_upd()`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`drop trigger if exists user_items_upd on user_items`.execute(db);
      await sql`drop function if exists feed_counts_upd()`.execute(db);
      await sql`create function feed_counts_upd() returns trigger language plpgsql as $$ begin
        update feed_counts set unread = unread + (old.is_read - new.is_read)
        where user_id = new.user_id and feed_id = new.feed_id and item_type = new.item_type;
        return null;
      end $$`.execute(db);
      await sql`create trigger user_items_upd after update of is_read on user_items for each row
        when (old.is_read <> new.is_read) execute function feed_counts_upd()`.execute(db);
    },
  },
  // Full-text search over items. SQLite: an FTS5 index reading its text from `items` by rowid,
  // kept in step by triggers (items have no INTEGER PRIMARY KEY, so their rowids would move under
  // VACUUM; the service never runs one). PostgreSQL: a GIN index over the weighted document
  // expression, which the database keeps in step by itself.
  "0013_item_search": {
    async up(db: Kysely<any>) {
      if (isPostgres(db)) {
        await sql`create index items_search on items using gin ((${sql.raw(ITEM_SEARCH_DOCUMENT_0013)}))`.execute(db);
        return;
      }
      await createItemsFts(db, "content");
    },
    async down(db: Kysely<any>) {
      if (isPostgres(db)) {
        await sql`drop index if exists items_search`.execute(db);
        return;
      }
      await dropItemsFts(db);
    },
  },
  // The key each story was first shown under, per item, so a story keeps its key while its oldest
  // items age out of the window.
  "0014_story_keys": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("story_keys")
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("item_id", "text", (c) => c.notNull().references("items.id").onDelete("cascade"))
        .addColumn("story_key", "text", (c) => c.notNull())
        .addColumn("created_at", "text", (c) => c.notNull())
        .addPrimaryKeyConstraint("story_keys_pk", ["user_id", "item_id"])
        .execute();
      await db.schema.createIndex("story_keys_by_key").on("story_keys").columns(["user_id", "story_key"]).execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("story_keys").ifExists().execute();
    },
  },
  // The paired rows of 0012 went wrong with a plan cached from a small update: marking a library
  // read after one item had been read on the same connection ran for many minutes.
  "0015_read_counts_without_join": {
    async up(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`create or replace function feed_counts_upd() returns trigger language plpgsql as $$ begin ${unreadBySums}; return null; end $$`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`create or replace function feed_counts_upd() returns trigger language plpgsql as $$ begin ${unreadByJoin}; return null; end $$`.execute(db);
    },
  },
  // PostgreSQL writes a changed row as a new version. With room for it on the same page (and no
  // indexed column changed, as read state is in no index) that is a heap-only update with no new
  // index entries; in pages packed full, marking a library read moved every row and added an entry
  // to each index for it, ten times slower. Half of each page is kept free for those versions.
  "0016_user_items_update_room": {
    async up(db: Kysely<any>) {
      if (isPostgres(db)) await sql`alter table user_items set (fillfactor = 50)`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (isPostgres(db)) await sql`alter table user_items reset (fillfactor)`.execute(db);
    },
  },
  // An import keeps the feeds it works through and how each ended, so one cut short by a stopped
  // service can be ended with the feeds it never reached; `error` says why a job failed as a whole.
  "0017_opml_job_work": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("opml_jobs").addColumn("feeds", "text", (c) => c.notNull().defaultTo("[]")).execute();
      await db.schema.alterTable("opml_jobs").addColumn("outcomes", "text", (c) => c.notNull().defaultTo("")).execute();
      await db.schema.alterTable("opml_jobs").addColumn("error", "text").execute();
    },
    async down(db: Kysely<any>) {
      for (const column of ["feeds", "outcomes", "error"]) await db.schema.alterTable("opml_jobs").dropColumn(column).execute();
    },
  },
  // The search index held the body's raw HTML, so a word in a tag name or an attribute (a link's
  // address, a class) found the item. Items now keep the body's plain text, made when they are
  // stored, and both engines index that instead.
  "0018_item_search_text": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("items").addColumn("search_text", "text").execute();
      let after = "";
      for (;;) {
        const rows = await db
          .selectFrom("items")
          .select(["id", "content"])
          .where("id", ">", after)
          .where("content", "is not", null)
          .orderBy("id")
          .limit(500)
          .execute();
        if (rows.length === 0) break;
        for (const r of rows) await db.updateTable("items").set({ search_text: bodySearchText(r.content) }).where("id", "=", r.id).execute();
        after = rows[rows.length - 1].id;
      }
      if (isPostgres(db)) {
        await sql`drop index if exists items_search`.execute(db);
        await sql`create index items_search on items using gin ((${sql.raw(ITEM_SEARCH_DOCUMENT)}))`.execute(db);
        return;
      }
      await dropItemsFts(db);
      await createItemsFts(db, "search_text");
    },
    async down(db: Kysely<any>) {
      if (isPostgres(db)) {
        await sql`drop index if exists items_search`.execute(db);
        await sql`create index items_search on items using gin ((${sql.raw(ITEM_SEARCH_DOCUMENT_0013)}))`.execute(db);
      } else {
        await dropItemsFts(db);
        await createItemsFts(db, "content");
      }
      await db.schema.alterTable("items").dropColumn("search_text").execute();
    },
  },
  "0019_webhook_retries": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("webhook_deliveries").addColumn("retry_step", "integer", (c) => c.notNull().defaultTo(0)).execute();
      await db.schema.alterTable("webhook_deliveries").addColumn("next_attempt_at", "text").execute();
      await db.schema.createIndex("webhook_deliveries_due").on("webhook_deliveries").columns(["status", "next_attempt_at"]).execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropIndex("webhook_deliveries_due").ifExists().execute();
      await db.schema.alterTable("webhook_deliveries").dropColumn("next_attempt_at").execute();
      await db.schema.alterTable("webhook_deliveries").dropColumn("retry_step").execute();
    },
  },
  // Stories are grouped when articles arrive and kept, instead of being worked out again for every
  // request; an article belongs to one story, the same for every reader.
  "0020_stories": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("stories")
        .addColumn("key", "text", (c) => c.primaryKey())
        .addColumn("first_published_at", "text", (c) => c.notNull())
        .addColumn("latest_published_at", "text", (c) => c.notNull())
        .addColumn("terms", "text", (c) => c.notNull())
        .addColumn("created_at", "text", (c) => c.notNull())
        .execute();
      await db.schema.createIndex("stories_latest").on("stories").column("latest_published_at").execute();
      await db.schema
        .createTable("story_items")
        .addColumn("item_id", "text", (c) => c.primaryKey().references("items.id").onDelete("cascade"))
        .addColumn("story_key", "text", (c) => c.notNull().references("stories.key").onDelete("cascade"))
        .execute();
      await db.schema.createIndex("story_items_story").on("story_items").column("story_key").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("story_items").ifExists().execute();
      await db.schema.dropTable("stories").ifExists().execute();
    },
  },
  // A story told by one feed alone no longer takes more of that feed's articles; stories kept
  // before are taken as told by several feeds.
  "0021_story_feed": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("stories").addColumn("feed_id", "text").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.alterTable("stories").dropColumn("feed_id").execute();
    },
  },
  // Ranking a PostgreSQL search worked each match's document out again from the item's text, which
  // made a common word take seconds. Documents are now stored beside the items, kept by a trigger,
  // and indexed there, so only the best of the newest matches need ranking and that reads them.
  "0022_stored_search_documents": {
    async up(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`create table item_search (
        item_id text primary key references items(id) on delete cascade,
        document tsvector not null)`.execute(db);
      await sql`insert into item_search (item_id, document) select id, ${sql.raw(ITEM_SEARCH_DOCUMENT)} from items`.execute(db);
      await sql`create function item_search_put() returns trigger language plpgsql as $$ begin
        insert into item_search (item_id, document)
          select new.id, ${sql.raw(ITEM_SEARCH_DOCUMENT)}
          from (select new.title as title, new.summary as summary, new.author as author, new.search_text as search_text) as n
        on conflict (item_id) do update set document = excluded.document;
        return null;
      end $$`.execute(db);
      await sql`create trigger items_search_ins after insert on items for each row execute function item_search_put()`.execute(db);
      await sql`create trigger items_search_upd after update of title, summary, author, search_text on items
        for each row execute function item_search_put()`.execute(db);
      await sql`drop index if exists items_search`.execute(db);
      await sql`create index item_search_document on item_search using gin (document)`.execute(db);
      await sql`analyze item_search`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`drop trigger if exists items_search_ins on items`.execute(db);
      await sql`drop trigger if exists items_search_upd on items`.execute(db);
      await sql`drop function if exists item_search_put()`.execute(db);
      await sql`drop table if exists item_search`.execute(db);
      await sql`create index items_search on items using gin ((${sql.raw(ITEM_SEARCH_DOCUMENT)}))`.execute(db);
    },
  },
  // A reader's story list regrouped the reader's week of articles on every request. Each reader's
  // view of each story (first and newest of the reader's articles, how many feeds) is now kept in
  // reader_stories by triggers, whenever an article joins a story or a reader gains or loses one.
  // Read state is not kept: the list loads the few stories it shows with their articles anyway.
  "0023_reader_stories": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("reader_stories")
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("story_key", "text", (c) => c.notNull().references("stories.key").onDelete("cascade"))
        .addColumn("first_published_at", "text", (c) => c.notNull())
        .addColumn("latest_published_at", "text", (c) => c.notNull())
        // The list's order: newest hour first, then the stories told by more feeds.
        .addColumn("latest_hour", "text", (c) => c.notNull())
        .addColumn("source_count", "integer", (c) => c.notNull())
        .addPrimaryKeyConstraint("reader_stories_pk", ["user_id", "story_key"])
        .execute();
      await db.schema
        .createIndex("reader_stories_list")
        .on("reader_stories")
        .columns(["user_id", "latest_hour desc", "source_count desc", "latest_published_at desc", "story_key"])
        .execute();
      await db.schema.createIndex("reader_stories_story").on("reader_stories").column("story_key").execute();
      // Who holds an item: the triggers ask it for every article that joins a story.
      await db.schema.createIndex("user_items_item").on("user_items").column("item_id").execute();

      const columnList = "user_id, story_key, first_published_at, latest_published_at, latest_hour, source_count";
      const aggregateList = "min(ui.published_at), max(ui.published_at), substr(max(ui.published_at), 1, 13), count(distinct ui.feed_id)";
      const columns = sql.raw(columnList);
      const aggregates = sql.raw(aggregateList);
      await sql`insert into reader_stories (${columns})
        select ui.user_id, si.story_key, ${aggregates}
        from story_items si join user_items ui on ui.item_id = si.item_id
        group by ui.user_id, si.story_key`.execute(db);

      if (isPostgres(db)) {
        await sql`create function reader_story_refresh(u text, k text) returns void language sql as $$
          delete from reader_stories where user_id = u and story_key = k;
          insert into reader_stories (${columns})
            select u, k, ${aggregates}
            from story_items si join user_items ui on ui.user_id = u and ui.item_id = si.item_id
            where si.story_key = k
            having count(*) > 0;
        $$`.execute(db);
        await sql`create function reader_stories_story_item() returns trigger language plpgsql as $$ begin
          perform reader_story_refresh(h.user_id, new.story_key) from user_items h where h.item_id = new.item_id;
          return null;
        end $$`.execute(db);
        await sql`create function reader_stories_user_item() returns trigger language plpgsql as $$ begin
          if tg_op <> 'INSERT' then
            perform reader_story_refresh(old.user_id, si.story_key) from story_items si where si.item_id = old.item_id;
          end if;
          if tg_op <> 'DELETE' then
            perform reader_story_refresh(new.user_id, si.story_key) from story_items si where si.item_id = new.item_id;
          end if;
          return null;
        end $$`.execute(db);
        await sql`create trigger story_items_readers after insert on story_items for each row execute function reader_stories_story_item()`.execute(db);
        await sql`create trigger user_items_stories after insert or delete or update of published_at, feed_id on user_items
          for each row execute function reader_stories_user_item()`.execute(db);
        return;
      }
      // The (reader, story) rows of one article, worked out again from the reader's articles.
      const refreshHolders = (row: "new" | "old") => sql.raw(`
        delete from reader_stories where user_id = ${row}.user_id
          and story_key = (select story_key from story_items where item_id = ${row}.item_id);
        insert into reader_stories (${columnList})
          select ui.user_id, si.story_key, ${aggregateList}
          from story_items s0
          join story_items si on si.story_key = s0.story_key
          join user_items ui on ui.user_id = ${row}.user_id and ui.item_id = si.item_id
          where s0.item_id = ${row}.item_id
          group by ui.user_id, si.story_key;`);
      const inStory = (row: "new" | "old") => sql.raw(`exists (select 1 from story_items where item_id = ${row}.item_id)`);
      await sql`create trigger story_items_readers after insert on story_items begin
        delete from reader_stories where story_key = new.story_key
          and user_id in (select user_id from user_items where item_id = new.item_id);
        insert into reader_stories (${columns})
          select ui.user_id, si.story_key, ${aggregates}
          from user_items h
          join story_items si on si.story_key = new.story_key
          join user_items ui on ui.user_id = h.user_id and ui.item_id = si.item_id
          where h.item_id = new.item_id
          group by ui.user_id, si.story_key;
      end`.execute(db);
      await sql`create trigger user_items_stories_ins after insert on user_items when ${inStory("new")} begin ${refreshHolders("new")} end`.execute(db);
      await sql`create trigger user_items_stories_del after delete on user_items when ${inStory("old")} begin ${refreshHolders("old")} end`.execute(db);
      await sql`create trigger user_items_stories_upd after update of published_at, feed_id on user_items when ${inStory("new")} begin
        ${refreshHolders("new")}
      end`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (isPostgres(db)) {
        await sql`drop trigger if exists story_items_readers on story_items`.execute(db);
        await sql`drop trigger if exists user_items_stories on user_items`.execute(db);
        for (const f of ["reader_stories_story_item()", "reader_stories_user_item()", "reader_story_refresh(text, text)"]) {
          await sql`drop function if exists ${sql.raw(f)}`.execute(db);
        }
      } else {
        for (const t of ["story_items_readers", "user_items_stories_ins", "user_items_stories_del", "user_items_stories_upd"]) {
          await sql`drop trigger if exists ${sql.raw(t)}`.execute(db);
        }
      }
      await db.schema.dropIndex("user_items_item").ifExists().execute();
      await db.schema.dropTable("reader_stories").ifExists().execute();
    },
  },
  // Story keys are kept with the stories themselves since 0020; nothing reads story_keys.
  "0024_drop_story_keys": {
    async up(db: Kysely<any>) {
      await db.schema.dropTable("story_keys").ifExists().execute();
    },
    async down(db: Kysely<any>) {
      await migrations["0014_story_keys"].up(db);
    },
  },
  // Two transactions refreshing the same reader's story at once (a subscription arriving while
  // new articles are grouped) could both find no row and both insert one: the second failed on the
  // key. PostgreSQL now updates the row in place, and deletes it only once nothing is left.
  "0025_reader_story_upsert": {
    async up(db: Kysely<any>) {
      if (!isPostgres(db)) return; // one writer at a time
      await sql`create or replace function reader_story_refresh(u text, k text) returns void language sql as $$
        insert into reader_stories (user_id, story_key, first_published_at, latest_published_at, latest_hour, source_count)
          select u, k, min(ui.published_at), max(ui.published_at), substr(max(ui.published_at), 1, 13), count(distinct ui.feed_id)
          from story_items si join user_items ui on ui.user_id = u and ui.item_id = si.item_id
          where si.story_key = k
          having count(*) > 0
        on conflict (user_id, story_key) do update set
          first_published_at = excluded.first_published_at, latest_published_at = excluded.latest_published_at,
          latest_hour = excluded.latest_hour, source_count = excluded.source_count;
        delete from reader_stories r where r.user_id = u and r.story_key = k and not exists (
          select 1 from story_items si join user_items ui on ui.user_id = u and ui.item_id = si.item_id where si.story_key = k);
      $$`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`create or replace function reader_story_refresh(u text, k text) returns void language sql as $$
        delete from reader_stories where user_id = u and story_key = k;
        insert into reader_stories (user_id, story_key, first_published_at, latest_published_at, latest_hour, source_count)
          select u, k, min(ui.published_at), max(ui.published_at), substr(max(ui.published_at), 1, 13), count(distinct ui.feed_id)
          from story_items si join user_items ui on ui.user_id = u and ui.item_id = si.item_id
          where si.story_key = k
          having count(*) > 0;
      $$`.execute(db);
    },
  },
  // Deleting an item takes its story link with it, and the reader's view of the story was left as
  // it was: still counting the item's feed and time, or listed with nothing left to show. Each
  // reader's view of the story is now worked out again when an article leaves it. A story being
  // deleted itself takes its readers' views with it, so there is nothing to work out then.
  "0026_reader_stories_on_unlink": {
    async up(db: Kysely<any>) {
      if (isPostgres(db)) {
        await sql`create function reader_stories_unlinked() returns trigger language plpgsql as $$
        declare u text;
        begin
          if not exists (select 1 from stories where key = old.story_key) then return null; end if;
          for u in select user_id from reader_stories where story_key = old.story_key loop
            perform reader_story_refresh(u, old.story_key);
          end loop;
          return null;
        end $$`.execute(db);
        await sql`create trigger story_items_unlinked after delete on story_items for each row execute function reader_stories_unlinked()`.execute(db);
        return;
      }
      await sql`create trigger story_items_unlinked after delete on story_items
        when exists (select 1 from stories where key = old.story_key) begin
        delete from reader_stories where story_key = old.story_key;
        insert into reader_stories (user_id, story_key, first_published_at, latest_published_at, latest_hour, source_count)
          select ui.user_id, si.story_key, min(ui.published_at), max(ui.published_at), substr(max(ui.published_at), 1, 13), count(distinct ui.feed_id)
          from story_items si join user_items ui on ui.item_id = si.item_id
          where si.story_key = old.story_key
          group by ui.user_id, si.story_key;
      end`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (isPostgres(db)) {
        await sql`drop trigger if exists story_items_unlinked on story_items`.execute(db);
        await sql`drop function if exists reader_stories_unlinked()`.execute(db);
      } else await sql`drop trigger if exists story_items_unlinked`.execute(db);
    },
  },
  // A search ranks its newest matches. Joining every match to the reader's items before keeping the
  // newest made a middling word read thousands of rows; with the publication time beside the
  // document and indexed, PostgreSQL finds the newest matches in item_search alone (walking the time
  // index for a frequent word, sorting the posting list of a rare one) and checks the reader's
  // ownership for those only.
  "0027_search_newest": {
    async up(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`alter table item_search add column published_at text`.execute(db);
      await sql`update item_search s set published_at = i.published_at from items i where i.id = s.item_id`.execute(db);
      await sql`alter table item_search alter column published_at set not null`.execute(db);
      await putItemSearch(db, true);
      await sql`create index item_search_newest on item_search (published_at, item_id)`.execute(db);
      await sql`analyze item_search`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await putItemSearch(db, false);
      await sql`drop index if exists item_search_newest`.execute(db);
      await sql`alter table item_search drop column published_at`.execute(db);
    },
  },
  // Grouping a thousand new articles refreshed each reader's story once per article linked, each
  // refresh a function call planned anew: most of PostgreSQL's share of a grouping. The links one
  // statement adds now refresh each (reader, story) they touch once, in one statement.
  // SQLite has no statement triggers, and its row trigger is cheap (no planning per row).
  "0028_reader_stories_per_statement": {
    async up(db: Kysely<any>) {
      if (!isPostgres(db)) return;
      await sql`drop trigger if exists story_items_readers on story_items`.execute(db);
      await sql`create function reader_stories_linked() returns trigger language plpgsql as $$ begin
        insert into reader_stories (user_id, story_key, first_published_at, latest_published_at, latest_hour, source_count)
          select ui.user_id, si.story_key, min(ui.published_at), max(ui.published_at), substr(max(ui.published_at), 1, 13), count(distinct ui.feed_id)
          from (select distinct h.user_id, n.story_key from linked n join user_items h on h.item_id = n.item_id) touched
          join story_items si on si.story_key = touched.story_key
          join user_items ui on ui.user_id = touched.user_id and ui.item_id = si.item_id
          group by ui.user_id, si.story_key
        on conflict (user_id, story_key) do update set
          first_published_at = excluded.first_published_at, latest_published_at = excluded.latest_published_at,
          latest_hour = excluded.latest_hour, source_count = excluded.source_count;
        return null;
      end $$`.execute(db);
      await sql`create trigger story_items_readers after insert on story_items referencing new table as linked
        for each statement execute function reader_stories_linked()`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (isPostgres(db)) {
        await sql`drop trigger if exists story_items_readers on story_items`.execute(db);
        await sql`drop function if exists reader_stories_linked()`.execute(db);
        await sql`create trigger story_items_readers after insert on story_items for each row execute function reader_stories_story_item()`.execute(db);
      }
    },
  },
  // The story list was built anew on every request: a few hundred item records read and written
  // out each time, though between two requests nothing a reader sees usually changes. Each reader
  // now has a version, raised in the same transaction as every write that can change what their
  // stories show: their articles and their state, tags and tag names, subscriptions, an article
  // joining or leaving a story, and the shown columns of a shared item or feed. A list kept with
  // the version it was built at is still right while the version is the same.
  "0029_reader_versions": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("reader_versions")
        .addColumn("user_id", "text", (c) => c.primaryKey())
        .addColumn("version", "integer", (c) => c.notNull())
        .execute();
      const raise = "on conflict (user_id) do update set version = reader_versions.version + 1";
      const changed = (cols: readonly string[]) => cols.map((c) => `o.${c} is distinct from n.${c}`).join(" or ");
      if (isPostgres(db)) {
        // One statement raises each reader it touches once, in a fixed order, so that two writers
        // take the readers' rows in the same order.
        const fn = async (name: string, select: string) =>
          sql`create function ${sql.raw(name)}() returns trigger language plpgsql as $$ begin
            insert into reader_versions (user_id, version) select distinct user_id, 1 from (${sql.raw(select)}) r order by 1 ${sql.raw(raise)};
            return null;
          end $$`.execute(db);
        await fn("reader_versions_new_rows", "select user_id from new_rows");
        await fn("reader_versions_old_rows", "select user_id from old_rows");
        await fn(
          "reader_versions_items",
          `select h.user_id from new_rows n join old_rows o on o.id = n.id join user_items h on h.item_id = n.id where ${changed(SHOWN_ITEM_COLUMNS)}`,
        );
        await fn(
          "reader_versions_feeds",
          `select s.user_id from new_rows n join old_rows o on o.id = n.id join subscriptions s on s.feed_id = n.id where ${changed(SHOWN_FEED_COLUMNS)}`,
        );
        await fn("reader_versions_linked", "select h.user_id from new_rows n join user_items h on h.item_id = n.item_id");
        await fn("reader_versions_unlinked", "select h.user_id from old_rows o join user_items h on h.item_id = o.item_id");
        const on = async (table: string, event: "insert" | "update" | "delete", fnName: string) => {
          const tables = event === "insert" ? "new table as new_rows" : event === "delete" ? "old table as old_rows" : "old table as old_rows new table as new_rows";
          await sql`create trigger ${sql.raw(`${table}_reader_versions_${event}`)} after ${sql.raw(event)} on ${sql.raw(table)}
            referencing ${sql.raw(tables)} for each statement execute function ${sql.raw(fnName)}()`.execute(db);
        };
        for (const table of ["user_items", "item_tags", "subscriptions", "tags"]) {
          if (table !== "tags") await on(table, "insert", "reader_versions_new_rows");
          await on(table, "update", "reader_versions_new_rows");
          await on(table, "delete", "reader_versions_old_rows");
        }
        await on("items", "update", "reader_versions_items");
        await on("feeds", "update", "reader_versions_feeds");
        await on("story_items", "insert", "reader_versions_linked");
        await on("story_items", "delete", "reader_versions_unlinked");
        return;
      }
      const trigger = (name: string, event: string, when: string, select: string) =>
        sql`create trigger ${sql.raw(name)} after ${sql.raw(event)} ${sql.raw(when ? `when ${when}` : "")} begin
          insert into reader_versions (user_id, version) select user_id, 1 from (${sql.raw(select)}) where true ${sql.raw(raise)};
        end`.execute(db);
      for (const table of ["user_items", "item_tags", "subscriptions", "tags"]) {
        if (table !== "tags") await trigger(`${table}_reader_versions_insert`, `insert on ${table}`, "", "select new.user_id as user_id");
        await trigger(`${table}_reader_versions_update`, `update on ${table}`, "", "select new.user_id as user_id");
        await trigger(`${table}_reader_versions_delete`, `delete on ${table}`, "", "select old.user_id as user_id");
      }
      const sqliteChanged = (cols: readonly string[]) => cols.map((c) => `old.${c} is not new.${c}`).join(" or ");
      await trigger("items_reader_versions_update", "update on items", sqliteChanged(SHOWN_ITEM_COLUMNS), "select user_id from user_items where item_id = new.id");
      await trigger("feeds_reader_versions_update", "update on feeds", sqliteChanged(SHOWN_FEED_COLUMNS), "select user_id from subscriptions where feed_id = new.id");
      await trigger("story_items_reader_versions_insert", "insert on story_items", "", "select user_id from user_items where item_id = new.item_id");
      await trigger("story_items_reader_versions_delete", "delete on story_items", "", "select user_id from user_items where item_id = old.item_id");
    },
    async down(db: Kysely<any>) {
      const triggers = [
        ...["user_items", "item_tags", "subscriptions", "tags"].flatMap((t) => ["insert", "update", "delete"].map((e) => [t, `${t}_reader_versions_${e}`])),
        ["items", "items_reader_versions_update"],
        ["feeds", "feeds_reader_versions_update"],
        ["story_items", "story_items_reader_versions_insert"],
        ["story_items", "story_items_reader_versions_delete"],
      ];
      for (const [table, name] of triggers) {
        await sql`drop trigger if exists ${sql.raw(name)}${sql.raw(isPostgres(db) ? ` on ${table}` : "")}`.execute(db);
      }
      if (isPostgres(db)) {
        for (const f of ["new_rows", "old_rows", "items", "feeds", "linked", "unlinked"]) await sql`drop function if exists ${sql.raw(`reader_versions_${f}`)}()`.execute(db);
      }
      await db.schema.dropTable("reader_versions").ifExists().execute();
    },
  },
  // Rebuilding a reader's stories after any change read every shown article's columns again,
  // though a reader's change (a read marking) leaves the articles themselves as they were. Each
  // story article now has a revision, raised in the same transaction as every change of its shown
  // columns, so that columns kept with the revision they were read at are known current while the
  // revision stays the same.
  "0030_story_item_revisions": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("story_items").addColumn("item_revision", "integer", (c) => c.notNull().defaultTo(0)).execute();
      if (isPostgres(db)) {
        const changed = SHOWN_ITEM_COLUMNS.map((c) => `o.${c} is distinct from n.${c}`).join(" or ");
        await sql`create function story_items_item_revision() returns trigger language plpgsql as $$ begin
          update story_items si set item_revision = si.item_revision + 1
            from new_rows n join old_rows o on o.id = n.id
            where si.item_id = n.id and (${sql.raw(changed)});
          return null;
        end $$`.execute(db);
        await sql`create trigger items_story_item_revision after update on items
          referencing old table as old_rows new table as new_rows for each statement execute function story_items_item_revision()`.execute(db);
        return;
      }
      const changed = SHOWN_ITEM_COLUMNS.map((c) => `old.${c} is not new.${c}`).join(" or ");
      await sql`create trigger items_story_item_revision after update on items when ${sql.raw(changed)} begin
        update story_items set item_revision = item_revision + 1 where item_id = new.id;
      end`.execute(db);
    },
    async down(db: Kysely<any>) {
      if (isPostgres(db)) {
        await sql`drop trigger if exists items_story_item_revision on items`.execute(db);
        await sql`drop function if exists story_items_item_revision()`.execute(db);
      } else await sql`drop trigger if exists items_story_item_revision`.execute(db);
      await db.schema.alterTable("story_items").dropColumn("item_revision").execute();
    },
  },
  // A reader's story list reads, for the stories shown, each article's id and revision: from the
  // index alone once it holds them, instead of a lookup of the link's row per article.
  "0031_story_items_covering": {
    async up(db: Kysely<any>) {
      await db.schema.createIndex("story_items_by_story").on("story_items").columns(["story_key", "item_id", "item_revision"]).execute();
      await db.schema.dropIndex("story_items_story").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.createIndex("story_items_story").on("story_items").column("story_key").execute();
      await db.schema.dropIndex("story_items_by_story").execute();
    },
  },
  // A session that has just confirmed who is using it (password, authenticator or e-mail code)
  // may make sensitive changes for a short while. Kept in the database, not in one process, so
  // every instance of the service sees the same confirmation.
  "0035_identity_confirmations": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("identity_confirmations")
        .addColumn("session_id", "text", (c) => c.primaryKey())
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("confirmed_until", "text", (c) => c.notNull())
        .execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("identity_confirmations").ifExists().execute();
    },
  },
  // What an item carries beyond its text (every enclosure, the publisher's categories, as JSON),
  // and the fingerprint of its text by which an edit of a known item is recognised.
  "0037_item_enclosures_categories": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("items").addColumn("enclosures", "text").execute();
      await db.schema.alterTable("items").addColumn("categories", "text").execute();
      await db.schema.alterTable("items").addColumn("content_hash", "text").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.alterTable("items").dropColumn("content_hash").execute();
      await db.schema.alterTable("items").dropColumn("categories").execute();
      await db.schema.alterTable("items").dropColumn("enclosures").execute();
    },
  },
  // Feed health: when a feed last worked, when it is next checked (later while it fails or the
  // site asked for a pause), since when it fails; and on each subscription the address a feed
  // moved away from, so its reader can be told.
  "0038_feed_health": {
    async up(db: Kysely<any>) {
      for (const column of ["last_success_at", "next_check_at", "failing_since"]) {
        await db.schema.alterTable("feeds").addColumn(column, "text").execute();
      }
      await db.schema.alterTable("subscriptions").addColumn("moved_from", "text").execute();
      await db.schema.alterTable("subscriptions").addColumn("moved_at", "text").execute();
      // A feed that fetched fine before counts as working since its last fetch.
      await db.updateTable("feeds").set({ last_success_at: sql`last_fetched_at` }).where("error_count", "=", 0).execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.alterTable("subscriptions").dropColumn("moved_at").execute();
      await db.schema.alterTable("subscriptions").dropColumn("moved_from").execute();
      for (const column of ["failing_since", "next_check_at", "last_success_at"]) {
        await db.schema.alterTable("feeds").dropColumn(column).execute();
      }
    },
  },
  // What several instances on one database share: the rate-limit windows, and on PostgreSQL the
  // alert events with each reader's sequence, which order one reader's alerts across instances.
  "0039_shared_limits_and_alerts": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("rate_limits")
        .addColumn("key", "text", (c) => c.primaryKey())
        .addColumn("window_start", "bigint", (c) => c.notNull())
        .addColumn("count", "integer", (c) => c.notNull())
        .execute();
      if (!isPostgres(db)) return;
      await db.schema
        .createTable("alert_sequences")
        .addColumn("user_id", "text", (c) => c.primaryKey())
        .addColumn("seq", "bigint", (c) => c.notNull())
        .execute();
      await db.schema
        .createTable("alert_events")
        .addColumn("id", "bigserial", (c) => c.primaryKey())
        .addColumn("user_id", "text", (c) => c.notNull())
        .addColumn("seq", "bigint", (c) => c.notNull())
        .addColumn("name", "text", (c) => c.notNull())
        .addColumn("payload", "text", (c) => c.notNull())
        .addColumn("created_at", "text", (c) => c.notNull())
        .addUniqueConstraint("alert_events_user_seq", ["user_id", "seq"])
        .execute();
      await db.schema.createIndex("alert_events_created").on("alert_events").column("created_at").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("alert_events").ifExists().execute();
      await db.schema.dropTable("alert_sequences").ifExists().execute();
      await db.schema.dropTable("rate_limits").ifExists().execute();
    },
  },
  "0040_opml_import_runner": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("opml_jobs").addColumn("runner", "text").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.alterTable("opml_jobs").dropColumn("runner").execute();
    },
  },
  // Feeds whose hub pushes their updates: the hub and topic a fetch announced, and the state of
  // this service's subscription there. The callback id is the only name the hub knows it by.
  "0041_websub_subscriptions": {
    async up(db: Kysely<any>) {
      await db.schema
        .createTable("websub_subscriptions")
        .addColumn("feed_id", "text", (c) => c.primaryKey().references("feeds.id").onDelete("cascade"))
        .addColumn("hub", "text", (c) => c.notNull())
        .addColumn("topic", "text", (c) => c.notNull())
        .addColumn("callback_id", "text", (c) => c.notNull().unique())
        .addColumn("secret", "text")
        .addColumn("state", "text", (c) => c.notNull())
        .addColumn("lease_ends_at", "text")
        .addColumn("next_action_at", "text", (c) => c.notNull())
        .addColumn("claimed_until", "text")
        .addColumn("reason", "text")
        .addColumn("updated_at", "text", (c) => c.notNull())
        .execute();
      await db.schema.createIndex("websub_subscriptions_next_action").on("websub_subscriptions").column("next_action_at").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.dropTable("websub_subscriptions").ifExists().execute();
    },
  },
  // A narration is made by whichever instance takes its job: the row says who asked for it (for
  // the per-reader limit) and who is waiting to hear it is ready, on every instance.
  "0042_narration_requesters": {
    async up(db: Kysely<any>) {
      await db.schema.alterTable("narrations").addColumn("requested_by", "text").execute();
      await db.schema.alterTable("narrations").addColumn("listeners", "text").execute();
    },
    async down(db: Kysely<any>) {
      await db.schema.alterTable("narrations").dropColumn("listeners").execute();
      await db.schema.alterTable("narrations").dropColumn("requested_by").execute();
    },
  },
};

/** The keys the service keeps stored secrets under; the migrations that convert old rows need them. */
export interface StoredSecretKeys {
  hashes: SecretHashes;
  webhookSecrets: WebhookSecretBox;
}

/** The identifiers of the one-time codes Better Auth keeps, whose values are `<code>:<attempts>`. */
const ONE_TIME_CODE = /^(sign-in|email-verification|forget-password|change-email|2fa)-otp-/;

/**
 * Rows written before secrets were kept hashed or sealed, converted in place so that signed-in
 * sessions stay signed in, pending codes still work and webhooks keep their signing secret.
 * Better Auth's tables do not exist yet on a new database (its own migrator makes them after
 * these); then there is nothing to convert, and no key is needed.
 */
function storedSecretMigrations(keys: StoredSecretKeys | undefined): Record<string, Migration> {
  const need = () => {
    if (!keys) throw new Error("stored secrets can only be converted with the service's keys");
    return keys;
  };
  return {
    "0032_session_tokens_hashed": {
      async up(db: Kysely<any>) {
        if (!(await hasTable(db, "session"))) return;
        const rows = await db.selectFrom("session").select(["id", "token"]).execute();
        for (const r of rows) await db.updateTable("session").set({ token: need().hashes.sessionToken(r.token) }).where("id", "=", r.id).execute();
      },
    },
    "0033_one_time_codes_hashed": {
      async up(db: Kysely<any>) {
        if (!(await hasTable(db, "verification"))) return;
        const rows = await db.selectFrom("verification").select(["id", "identifier", "value"]).execute();
        for (const r of rows) {
          const { hashes } = need();
          const cut = r.value.lastIndexOf(":");
          const value = ONE_TIME_CODE.test(r.identifier) && cut > 0 ? `${hashes.code(r.value.slice(0, cut))}${r.value.slice(cut)}` : r.value;
          await db.updateTable("verification").set({ identifier: hashes.identifier(r.identifier), value }).where("id", "=", r.id).execute();
        }
      },
    },
    "0034_webhook_secrets_sealed": {
      async up(db: Kysely<any>) {
        const rows = await db.selectFrom("webhooks").select(["id", "secret"]).execute();
        for (const r of rows.filter((row) => row.secret.startsWith("whsec_"))) await db.updateTable("webhooks").set({ secret: need().webhookSecrets.seal(r.id, r.secret) }).where("id", "=", r.id).execute();
      },
    },
    "0036_api_key_budget": { up: liftDefaultApiKeyBudgets },
  };
}

/**
 * Keys made before keys had a budget of their own carry the plugin's default of ten requests a
 * day; they get the budget new keys get. A key given another limit on purpose keeps it.
 */
export async function liftDefaultApiKeyBudgets(db: Kysely<any>): Promise<void> {
  if (!(await hasTable(db, "apikey"))) return;
  await db
    .updateTable("apikey")
    .set({ rateLimitMax: API_KEY_RATE_LIMIT.maxRequests, rateLimitTimeWindow: API_KEY_RATE_LIMIT.timeWindow })
    .where("rateLimitMax", "=", 10)
    .where("rateLimitTimeWindow", "=", 86_400_000)
    .execute();
}

async function hasTable(db: Kysely<any>, name: string) {
  return (await db.introspection.getTables()).some((t) => t.name === name);
}

/** The columns of a feed that a reader's item records show. */
const SHOWN_FEED_COLUMNS = ["title", "source_type", "avatar_url", "website"] as const;

/**
 * PostgreSQL's trigger function writing an item's row of item_search, and its update trigger;
 * since 0027 the row carries the item's publication time.
 */
async function putItemSearch(db: Kysely<any>, withTime: boolean) {
  const time = withTime ? ", published_at" : "";
  const newTime = withTime ? ", new.published_at as published_at" : "";
  await sql`create or replace function item_search_put() returns trigger language plpgsql as $$ begin
    insert into item_search (item_id, document${sql.raw(time)})
      select new.id, ${sql.raw(ITEM_SEARCH_DOCUMENT)}${sql.raw(time)}
      from (select new.title as title, new.summary as summary, new.author as author, new.search_text as search_text${sql.raw(newTime)}) as n
    on conflict (item_id) do update set document = excluded.document${sql.raw(withTime ? ", published_at = excluded.published_at" : "")};
    return null;
  end $$`.execute(db);
  await sql`drop trigger if exists items_search_upd on items`.execute(db);
  await sql`create trigger items_search_upd after update of title, summary, author, search_text${sql.raw(time)} on items
    for each row execute function item_search_put()`.execute(db);
}

class InlineProvider implements MigrationProvider {
  constructor(private readonly keys: StoredSecretKeys | undefined) {}

  async getMigrations() {
    return { ...migrations, ...storedSecretMigrations(this.keys) };
  }
}

/**
 * Runs every migration, or (for tests of upgrades) those up to and including `upTo`. `keys` are
 * needed once a database holds secrets written before they were kept hashed or sealed.
 */
export async function migrateReadingTables(db: Kysely<any>, upTo?: string, keys?: StoredSecretKeys): Promise<void> {
  const migrator = new Migrator({ db, provider: new InlineProvider(keys) });
  const { error, results } = upTo ? await migrator.migrateTo(upTo) : await migrator.migrateToLatest();
  if (error) {
    const failed = results?.find((r) => r.status === "Error");
    throw new Error(`migration ${failed?.migrationName ?? "?"} failed: ${String(error)}`);
  }
}
