import type { Services } from "../../services.js";
import { notFound } from "../../lib/errors.js";
import { offsetPage } from "../../lib/paging.js";
import { listSubscriptions } from "../../subscriptions/records.js";
import { listFolderRows } from "../../folders/records.js";
import { writeOpml } from "../../opml/document.js";
import { readOpmlFile } from "../../opml/read-file.js";
import { ExportFiles, exportFileName } from "../../opml/exports.js";
import { analyse, jobRecord, rollBackImport, startImport } from "../../opml/imports.js";
import { findJob, jobPage } from "../../opml/jobs.js";
import { plural } from "../../lib/plural.js";

/** What each OPML endpoint does with the file or input it was given: answers the body the route sends. */
export function opmlHandlers(services: Services) {
  const { db, hub, settings } = services;
  const exports = new ExportFiles(settings.sharedDir);

  return {
    async preview(userId: string, text: string) {
      const a = await analyse(db, userId, await readOpmlFile(services.workers, text));
      const urls = (list: { url: string }[]) => list.map((e) => e.url);
      return { new_feeds: a.fresh.length, already_subscribed: urls(a.already), duplicate_in_file: urls(a.duplicate), invalid_urls: urls(a.invalid) };
    },

    async upload(userId: string, filename: string | null, text: string) {
      const job = await startImport(services, userId, filename, await readOpmlFile(services.workers, text));
      return { import_id: job.id, status: job.status };
    },

    async list(userId: string, limit: number, offset: number) {
      const { rows, total } = await jobPage(db, userId, limit, offset);
      return offsetPage(rows.map(jobRecord), total, limit, offset);
    },

    async status(userId: string, id: string) {
      const r = await findJob(db, userId, id);
      if (!r) throw notFound("Import");
      return jobRecord(r);
    },

    async rollBack(userId: string, id: string) {
      const removed = await rollBackImport(db, hub, userId, id);
      if (removed === null) throw notFound("Import");
      return { message: `Removed ${plural(removed, "feed")}`, removed };
    },

    /** Writes the export file and announces its download on the alert stream. */
    async export(userId: string) {
      const [subs, folders] = await Promise.all([listSubscriptions(db, userId), listFolderRows(db, userId)]);
      const feeds = subs.filter((s) => s.source_type !== "newsletter").map((s) => ({ title: s.title, url: s.feed_url, website: s.website, folderId: s.folder_id }));
      const now = new Date();
      const name = await exports.save(writeOpml(feeds, folders, now));
      hub.publish(userId, "opml_export_complete", { filename: exportFileName(now), download_url: `${settings.publicOrigin}/opml-exports/${name}` });
      return { message: "Export started. You will be notified when ready to download." };
    },
  };
}
