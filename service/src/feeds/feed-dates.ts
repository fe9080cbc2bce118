/**
 * Dates as feeds write them, read the same on every machine: RFC 822 and its variants (named
 * zones of several continents, no zone at all), ISO 8601 and RFC 3339 (with or without a zone,
 * with or without seconds, the compact form). A date that names no zone is taken as UTC, as
 * readers always have, never as the time of the machine that reads it.
 */

/** Zone names feeds use beyond those of RFC 822, with their offsets. */
const ZONES: Record<string, string> = {
  UT: "+0000", UTC: "+0000", GMT: "+0000", Z: "+0000", WET: "+0000", WEST: "+0100",
  BST: "+0100", IST: "+0100", CET: "+0100", CEST: "+0200", MET: "+0100", MEST: "+0200",
  EET: "+0200", EEST: "+0300", MSK: "+0300",
  EST: "-0500", EDT: "-0400", CST: "-0600", CDT: "-0500", MST: "-0700", MDT: "-0600",
  PST: "-0800", PDT: "-0700", AKST: "-0900", AKDT: "-0800", HST: "-1000",
  JST: "+0900", KST: "+0900", HKT: "+0800", SGT: "+0800", AWST: "+0800",
  ACST: "+0930", ACDT: "+1030", AEST: "+1000", AEDT: "+1100", NZST: "+1200", NZDT: "+1300",
};

const COMPACT = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z|[+-]\d{2}:?\d{2})?$/i;
const ISO_WITHOUT_ZONE = /^\d{4}-\d{2}-\d{2}[T ]\d{1,2}:\d{2}(:\d{2}(\.\d+)?)?$/i;
/** An RFC 822 style date ("Sun, 01 Mar 2026 09:00:00") with nothing after its time or year. */
const WORDY_WITHOUT_ZONE = /[a-z]{3}.*(\d{1,2}:\d{2}(:\d{2})?|(?<![+-])\d{4})$/i;

/** The date a feed wrote, as an ISO timestamp; null when it is none. */
export function feedDate(raw: string): string | null {
  let s = raw.trim().replace(/\s+/g, " ");
  if (!s) return null;
  const compact = COMPACT.exec(s);
  if (compact) s = `${compact[1]}-${compact[2]}-${compact[3]}T${compact[4]}:${compact[5]}:${compact[6]}${compact[7] ?? "Z"}`;
  s = s.replace(/ \(?([a-z]{1,5})\)?$/i, (whole, zone: string) => {
    const offset = ZONES[zone.toUpperCase()];
    return offset ? ` ${offset}` : whole;
  });
  if (ISO_WITHOUT_ZONE.test(s)) s = `${s.replace(" ", "T")}Z`;
  else if (WORDY_WITHOUT_ZONE.test(s)) s = `${s} GMT`;
  const ms = Date.parse(s);
  return Number.isNaN(ms) ? null : new Date(ms).toISOString();
}
