// Editions from a movie's file name: an explicit "{edition-…}" token already in the path, or the
// edition words that the enabled parsers find, turned into a display title and a token.
import type { EditionParser } from "../base/settingsModel";
import { fileNameOf, keptPerObject, keptReadings, withoutTitleWords } from "./paths";

export interface EditionMatch {
  token?: string;
  title?: string;
}

export interface EditionPattern {
  pattern: RegExp;
  parser: string;
}

const row = (source: string, parser: string): EditionPattern => ({ pattern: new RegExp(source, "i"), parser });

export const contentEditionPatterns: readonly EditionPattern[] = [
  row(String.raw`\b(director'?s?.?cut|dc)\b`, "directors-cut"),
  row(String.raw`\b(extended|uncut|unrated)\b`, "extended"),
  row(String.raw`\b(theatrical.?cut|theatrical)\b`, "theatrical"),
  row(String.raw`\b(remastered|restored)\b`, "remastered"),
  row(String.raw`\b(special.?edition|se)\b`, "special"),
  row(String.raw`\b(collector'?s?.?edition|ce)\b`, "collectors"),
  row(String.raw`\b(deluxe.?edition|de)\b`, "deluxe"),
  row(String.raw`\b(anniversary.?edition|ae)\b`, "anniversary"),
  row(String.raw`\b(ultimate.?edition|ue)\b`, "ultimate"),
  row(String.raw`\b(diamond.?edition|diamond)\b`, "diamond"),
  row(String.raw`\b(platinum.?edition|platinum)\b`, "platinum"),
  row(String.raw`\b(gold.?edition|gold)\b`, "gold"),
  row(String.raw`\b(silver.?edition|silver)\b`, "silver"),
  row(String.raw`\b(steelbook|steel.?book)\b`, "steelbook"),
  row(String.raw`\b(criterion|cc)\b`, "criterion"),
];

export const technicalEditionPatterns: readonly EditionPattern[] = [
  row(String.raw`\b(imax|imax.?enhanced)\b`, "imax"),
  row(String.raw`\b(4k|uhd)\b`, "4k"),
  row(String.raw`\b(hdr|hdr10|dolby.?vision)\b`, "hdr"),
  row(String.raw`\b(dolby.?atmos|atmos)\b`, "atmos"),
  row(String.raw`\b(bluray|blu.?ray|bd)\b`, "bluray"),
  row(String.raw`\b(dvd|dvd.?r|dvd.?rw)\b`, "dvd"),
  row(String.raw`\b(web.?dl|webrip|web)\b`, "web"),
  row(String.raw`\b(hdtv|hd.?tv|hd.?edition)\b`, "hdtv"),
];

export const editionPriority: Readonly<Record<string, number>> = {
  directors: 100, dc: 100, extended: 95, uncut: 95, unrated: 95, theatrical: 90, remastered: 85, restored: 85,
  special: 80, se: 80, collectors: 75, ce: 75, deluxe: 70, de: 70, anniversary: 65, ae: 65, ultimate: 60, ue: 60,
  diamond: 55, platinum: 50, gold: 45, silver: 40, steelbook: 35, criterion: 30, cc: 30, imax: 25, "4k": 20,
  uhd: 20, hdr: 15, hdr10: 15, dolby: 15, atmos: 15, bluray: 10, blu: 10, bd: 10, dvd: 5, web: 1, hdtv: 1,
};

const DISPLAY_NAMES: Readonly<Record<string, string>> = {
  extended: "Extended Edition", uncut: "Extended Edition", unrated: "Unrated", remastered: "Remastered",
  restored: "Remastered", theatrical: "Theatrical Cut", imax: "IMAX Edition", directors: "Director's Cut",
  dc: "Director's Cut", special: "Special Edition", se: "Special Edition", collectors: "Collector's Edition",
  ce: "Collector's Edition", deluxe: "Deluxe Edition", de: "Deluxe Edition", anniversary: "Anniversary Edition",
  ae: "Anniversary Edition", ultimate: "Ultimate Edition", ue: "Ultimate Edition", diamond: "Diamond Edition",
  platinum: "Platinum Edition", gold: "Gold Edition", silver: "Silver Edition", steelbook: "Steelbook Edition",
  criterion: "Criterion Collection", cc: "Criterion Collection", "4k": "4K Edition", uhd: "4K Edition",
  hdr: "HDR Edition", hdr10: "HDR Edition", dolby: "HDR Edition", atmos: "Dolby Atmos Edition",
  bluray: "Blu-ray Edition", blu: "Blu-ray Edition", bd: "Blu-ray Edition", dvd: "DVD Edition", web: "Web Edition",
  hdtv: "HDTV Edition",
};

// Matched text → title, first matching row wins; the slug is the title's token part.
const TITLE_ROWS: readonly { pattern: RegExp; title: string; slug: string }[] = [
  [String.raw`\b(director'?s?.?cut|dc)\b`, "Director's Cut", "directors-cut"],
  [String.raw`\b(extended|uncut)\b`, "Extended Edition", "extended"],
  [String.raw`\bunrated\b`, "Unrated", "unrated"],
  [String.raw`\b(imax|imax.?enhanced)\b`, "IMAX Edition", "imax"],
  [String.raw`\b(theatrical.?cut|theatrical)\b`, "Theatrical Cut", "theatrical"],
  [String.raw`\b(remastered|restored)\b`, "Remastered", "remastered"],
  [String.raw`\b(special.?edition|se)\b`, "Special Edition", "special"],
  [String.raw`\b(collector'?s?.?edition|ce)\b`, "Collector's Edition", "collectors"],
  [String.raw`\b(deluxe.?edition|de)\b`, "Deluxe Edition", "deluxe"],
  [String.raw`\b(anniversary.?edition|ae)\b`, "Anniversary Edition", "anniversary"],
  [String.raw`\b(ultimate.?edition|ue)\b`, "Ultimate Edition", "ultimate"],
  [String.raw`\b(diamond.?edition|diamond)\b`, "Diamond Edition", "diamond"],
  [String.raw`\b(platinum.?edition|platinum)\b`, "Platinum Edition", "platinum"],
  [String.raw`\b(gold.?edition|gold)\b`, "Gold Edition", "gold"],
  [String.raw`\b(silver.?edition|silver)\b`, "Silver Edition", "silver"],
  [String.raw`\b(steelbook|steel.?book)\b`, "Steelbook Edition", "steelbook"],
  [String.raw`\b(criterion|cc)\b`, "Criterion Collection", "criterion"],
  [String.raw`\b(4k|uhd)\b`, "4K Edition", "4k"],
  [String.raw`\b(hdr|hdr10|dolby.?vision)\b`, "HDR Edition", "hdr"],
  [String.raw`\b(dolby.?atmos|atmos)\b`, "Dolby Atmos", "atmos"],
  [String.raw`\b(blu.?ray|br)\b`, "Blu-ray Edition", "bluray"],
  [String.raw`\b(dvd.?rip|dvd)\b`, "DVD Edition", "dvd"],
  [String.raw`\b(web.?dl|web.?rip|web)\b`, "Web Edition", "web"],
  [String.raw`\b(hdtv|hd)\b`, "HD Edition", "hd"],
].map(([source, title, slug]) => ({ pattern: new RegExp(source), title, slug }));
const SLUGS = new Map(TITLE_ROWS.map((r) => [r.title, r.slug]));

/** The display name of an edition word (compared in lower case); any other word as written. */
export function editionDisplayName(word: string): string {
  const key = word.toLowerCase();
  return Object.hasOwn(DISPLAY_NAMES, key) ? DISPLAY_NAMES[key] : word;
}

export function editionTitleFromMatch(matched: string): string {
  const lower = matched.toLowerCase();
  return TITLE_ROWS.find((r) => r.pattern.test(lower))?.title ?? matched;
}

export function editionSlug(title: string): string | null {
  return SLUGS.get(title) ?? null;
}

/** The display title of an edition slug ("directors-cut" → "Director's Cut"); any other slug as written. */
export function editionTitleOfSlug(slug: string): string {
  return TITLE_ROWS.find((r) => r.slug === slug)?.title ?? slug;
}

/** The rows of the enabled parsers; every row when no list is given (an empty list enables none). */
export function enabledEditionPatterns(
  table: readonly EditionPattern[],
  parsers: readonly EditionParser[] | null | undefined,
): EditionPattern[] {
  if (!parsers) return [...table];
  const enabled = new Set(parsers.filter((p) => p.enabled === true).map((p) => p.id));
  return table.filter((r) => enabled.has(r.parser));
}

const EXPLICIT_TOKENS = [/\{edition-([^}]+)\}/i, /\(edition-([^)+]+)\)/i, /\[edition-([^\]]+)\]/i];

/** Both tables in one, content rows first: a file name is read against every row once. */
const EDITION_ROWS: readonly EditionPattern[] = [...contentEditionPatterns, ...technicalEditionPatterns];

/** What a path says of its edition whatever parsers are enabled: kept, as paths and titles come back. */
interface EditionReading {
  explicit: EditionMatch | null;
  /** The rows of `EDITION_ROWS` that match the file name, each with the title its match gives. */
  rows: { row: number; title: string }[];
}

/** The first explicit edition token in a text ("{edition-…}", "(edition-…)", "[edition-…]"), in brace form with its title. */
export function explicitEdition(path: string): EditionMatch | null {
  for (const pattern of EXPLICIT_TOKENS) {
    const hit = pattern.exec(path);
    if (!hit) continue;
    // A token's words are display words ("extended") or the slugs this page writes ("directors-cut").
    const words = hit[1]
      .split(/[,\s]+/)
      .filter(Boolean)
      .map((word) => (editionDisplayName(word) !== word ? editionDisplayName(word) : editionTitleOfSlug(word)));
    return { token: `{edition-${hit[1]}}`, ...(words.length ? { title: words.join(" ") } : {}) };
  }
  return null;
}

/** The reading of most files, kept once. */
const NO_EDITION: EditionReading = { explicit: null, rows: [] };

/** The rows of `EDITION_ROWS` that match a text, each with the title its match gives. */
function matchingRows(text: string): EditionReading["rows"] {
  const rows: EditionReading["rows"] = [];
  EDITION_ROWS.forEach(({ pattern }, row) => {
    const match = pattern.exec(text);
    const title = match ? editionTitleFromMatch(match[0]) : "";
    if (title) rows.push({ row, title });
  });
  return rows;
}

/** What a path says of its edition, kept per path and titles. */
const editionReadingOf = keptReadings(50_000, (path, movieTitles): EditionReading => {
  const explicit = explicitEdition(path);
  const rows = explicit ? [] : matchingRows(withoutTitleWords(fileNameOf(path).replace(/\.[^/.]+$/, ""), movieTitles));
  return explicit || rows.length > 0 ? { explicit, rows } : NO_EDITION;
});

/**
 * Which rows of `EDITION_ROWS` a parser list enables, kept per list: settings are replaced whole on
 * every edit, never changed in place, so one list enables the same rows for as long as it lives.
 */
const enabledRowSets = keptPerObject((parsers: readonly EditionParser[]): readonly boolean[] => {
  const on = new Set(enabledEditionPatterns(EDITION_ROWS, parsers));
  return EDITION_ROWS.map((row) => on.has(row));
});
const ALL_ROWS: readonly boolean[] = EDITION_ROWS.map(() => true);

function enabledRowsOf(parsers: readonly EditionParser[] | null | undefined): readonly boolean[] {
  return parsers ? enabledRowSets(parsers) : ALL_ROWS;
}

/**
 * The edition a path names: an explicit token anywhere in it, else the edition words of the file
 * name, read once the words of the given titles are taken out ("Uncut Gems" is no edition).
 */
export function parseEditionFromFilename(
  path: string,
  parsers: readonly EditionParser[] | null | undefined,
  movieTitles: readonly (string | null | undefined)[] = [],
): EditionMatch | null {
  const reading = editionReadingOf(path, movieTitles);
  if (reading.explicit) return { ...reading.explicit };
  // Most file names name no edition.
  if (reading.rows.length === 0) return null;
  return editionOfRows(reading.rows, parsers);
}

/**
 * The edition the enabled parsers read in a text of a file name (an explicit token aside): what
 * a later run reads back of an edition written out as words.
 */
export function editionOfWords(text: string, parsers: readonly EditionParser[] | null | undefined): EditionMatch | null {
  return editionOfRows(matchingRows(text), parsers);
}

/**
 * The edition that the matching rows give whose parsers are enabled: one title per row, without
 * repeats within each table, content titles first, and the token of their slugs.
 */
function editionOfRows(rows: EditionReading["rows"], parsers: readonly EditionParser[] | null | undefined): EditionMatch | null {
  const enabled = enabledRowsOf(parsers);
  const content: string[] = [];
  const technical: string[] = [];
  for (const { row, title } of rows) {
    if (!enabled[row]) continue;
    const titles = row < contentEditionPatterns.length ? content : technical;
    if (!titles.includes(title)) titles.push(title);
  }
  const titles = [...content, ...technical];
  const slugs = titles.map(editionSlug).filter((slug): slug is string => slug !== null);
  if (titles.length === 0 && slugs.length === 0) return null;
  return {
    ...(slugs.length ? { token: `{edition-${slugs.join(",")}}` } : {}),
    ...(titles.length ? { title: titles.join(" ") } : {}),
  };
}

/**
 * An edition as the media server or a manual fix gives it, as a token with its title: a token
 * written in any of the three forms stands as it is (in brace form); bare text ("Extended
 * Director's Cut", the server's edition title) is the edition the server reads from
 * "{edition-" + that text + "}". None for text with nothing but braces and blanks.
 */
export function editionOfText(text: string): EditionMatch | null {
  const explicit = explicitEdition(text);
  if (explicit) return explicit;
  const bare = text.replace(/[{}]/g, "").trim();
  return bare ? explicitEdition(`{edition-${bare}}`) : null;
}

/** The priority of an edition word, in lower case; 0 for a word outside the table. */
export const priorityOf = (part: string) => {
  const key = part.toLowerCase();
  return Object.hasOwn(editionPriority, key) ? editionPriority[key] : 0;
};

function tokenParts(token: string): string[] | null {
  if (!token.startsWith("{edition-")) return null;
  const parts = token.replace("{edition-", "").replace("}", "").split(",");
  // A stable sort keeps parts of equal priority in their order.
  return parts.length > 1 ? parts.sort((a, b) => priorityOf(b) - priorityOf(a)) : null;
}

/** The part of highest priority of a token with several parts; any other text unchanged. */
export function pickTopEditionToken(token: string): string {
  const parts = tokenParts(token);
  return parts ? `{edition-${parts[0]}}` : token;
}

/** A token's parts ordered by priority, highest first. */
export function sortEditionTokenParts(token: string): string {
  const parts = tokenParts(token);
  return parts ? `{edition-${parts.join(",")}}` : token;
}
