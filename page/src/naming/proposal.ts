// What the movie, episode and track proposals share: the items they name, the native calls they
// make (passed in, so tests run against fakes), manual fixes, rendering with a fallback name, the
// extras and disc-image steps, and the rule that one run never sends two files to one path.
import { invoke, type MovieDestination, type MovieDestinationRequest } from "../base/bridge";
import type { ManualFix, ManualFixMediaType, ManualFixOverrides, UiSettings } from "../base/settingsModel";
import { nativeSanitize, type RatedProposal, type Sanitize } from "./checks";
import { extensionOf, extrasPatterns, fileNameOf, hasNonAscii, keptReadings, pathElements, withoutTitleWords } from "./paths";
import { fieldsAsData, imdbIdFromGuid, renderTemplateAsData, tmdbIdFromGuid, tvdbIdFromGuid, type FieldRecord } from "./template";

/** The native commands the proposals call. */
export interface NamingBridge {
  sanitize: Sanitize;
  movieDestinations: (request: MovieDestinationRequest) => Promise<MovieDestination[]>;
}

export const nativeNamingBridge: NamingBridge = {
  sanitize: nativeSanitize,
  movieDestinations: (request) => invoke("compute_movie_destinations", { request }),
};

interface ItemBase {
  ratingKey: string;
  /** The media file's path as the server reports it. */
  file: string;
  plexPath?: string;
  year?: number;
  guid?: string;
}

export interface MoviePreviewItem extends ItemBase {
  type: "movie";
  title: string;
  edition?: string;
  editionTitle?: string;
  genre?: string;
  rating?: string;
  studio?: string;
  director?: string;
  writer?: string;
  country?: string;
  tagline?: string;
  summary?: string;
  thumb?: string;
  /** The server's collection list as it sent it; the first tag names the movie's collection. */
  Collection?: unknown[];
  /** Every part file of the movie's first version, in the server's order, when it has more than one. */
  parts?: string[];
  /** How many versions of the movie the server holds, when more than one. */
  versions?: number;
}

export interface EpisodePreviewItem extends ItemBase {
  type: "episode";
  showTitle: string;
  title: string;
  season?: number;
  index?: number;
  grandparentTitle?: string;
  parentTitle?: string;
  parentIndex?: number;
  thumb?: string;
}

export interface MusicPreviewItem extends ItemBase {
  type: "music";
  artist: string;
  album: string;
  track: string;
  trackNumber?: number;
  disc?: number;
  genre?: string;
  thumb?: string;
}

export type PreviewItem = MoviePreviewItem | EpisodePreviewItem | MusicPreviewItem;

/** A subtitle operation attached to the row of its video. */
export interface PairedSubtitleOperation {
  originalPath: string;
  /** Relative to the library folder, "/" as separator. */
  proposedPath: string;
  operationType: string;
}

/** One file of a movie in several parts: each is renamed with the movie, keeping its number. */
export interface PartProposal {
  /** 1 for the first part. */
  part: number;
  filePath: string;
  plexPath: string;
  /** Relative to the library folder, "/" as separator. */
  proposed: string;
}

export interface ProposalRow extends RatedProposal {
  subtitleOperations?: PairedSubtitleOperation[];
  /** Every part of a movie in several parts, the first included (its path is the row's own). */
  parts?: PartProposal[];
  /** How many versions of the movie the server holds, when more than one: only the first is renamed. */
  versions?: number;
}

/** The user's correction for this item: the first fix of its rating key, when it is of this kind. */
export function manualFixFor(settings: UiSettings, ratingKey: string, kind: ManualFixMediaType): ManualFixOverrides | null {
  const fixes = settings.manualFixes;
  if (!fixes || fixes.length === 0) return null;
  const fix: ManualFix | undefined = fixes.find((entry) => entry.ratingKey === ratingKey);
  return fix && fix.mediaType === kind ? (fix.overrides ?? {}) : null;
}

/** An override counts when it is present, not empty and not 0. */
export function overrideGiven<T>(value: T | null | undefined): value is T {
  return value !== undefined && value !== null && value !== "" && value !== 0;
}

/**
 * The first steps of every proposal: the manual fix's overrides that count are written onto the
 * item (each override onto the item field `fields` pairs it with), and the file's extension is
 * given, the kind's default for a file without one.
 */
export function beginProposal<Item extends PreviewItem>(
  item: Item,
  kind: ManualFixMediaType,
  settings: UiSettings,
  fields: readonly (readonly [keyof ManualFixOverrides, keyof Item & string])[],
  defaultExtension: string,
): string {
  applyManualFix(item, kind, settings, fields);
  return extensionOf(item.file) || defaultExtension;
}

/** The manual fix's overrides that count, written onto the item as `beginProposal` writes them. */
export function applyManualFix<Item extends PreviewItem>(
  item: Item,
  kind: ManualFixMediaType,
  settings: UiSettings,
  fields: readonly (readonly [keyof ManualFixOverrides, keyof Item & string])[],
): void {
  const fix = manualFixFor(settings, item.ratingKey, kind);
  if (!fix) return;
  for (const [override, field] of fields) {
    if (overrideGiven(fix[override])) (item as unknown as Record<string, unknown>)[field] = fix[override];
  }
}

/**
 * The template rendered with every field taken as data (a "/" in a title makes no folder); when it
 * cannot be rendered, the failure goes to the console and the fallback is built from the same
 * safe values.
 */
export function renderOrFallback(
  kind: "movie" | "episode" | "music",
  template: unknown,
  fields: FieldRecord,
  settings: UiSettings,
  fallback: (safe: FieldRecord) => string,
): string {
  const general = settings.misc?.characterReplacement?.general;
  try {
    if (typeof template !== "string") throw new TypeError("the template is not text");
    return withoutStraySeparators(renderTemplateAsData(template, fields, general), textOf(fields.ext));
  } catch (error) {
    console.error(`Error rendering ${kind} template:`, error);
    return withoutStraySeparators(fallback(fieldsAsData(fields, general)), textOf(fields.ext));
  }
}

/** The rendered name (or its fallback), ending in the file's extension. */
export function renderFileName(
  kind: "movie" | "episode" | "music",
  template: unknown,
  fields: FieldRecord,
  settings: UiSettings,
  fallback: (safe: FieldRecord) => string,
  extension: string,
): string {
  return withExtension(renderOrFallback(kind, template, fields, settings, fallback), extension);
}

/**
 * A dash an empty field left at the start of a name (" - Untitled Bonus.flac"), or a blank and
 * dash it left before the extension ("Film (2005) .mkv"), taken out of every folder and file name.
 */
export function withoutStraySeparators(name: string, extension: string): string {
  // Most names have neither: no element begins with white space or a dash and a blank, and no
  // blank stands before the extension.
  const beforeExtension = extension !== "" && name.endsWith(extension) ? name.charAt(name.length - extension.length - 1) : "";
  if (!STRAY_START.test(name) && !/\s/.test(beforeExtension)) return name;
  const elements = name.split("/").map((element) => element.replace(/^\s*(?:[-–—]\s+)+/, "").replace(/^\s+/, ""));
  const last = elements.length - 1;
  if (extension !== "" && elements[last].endsWith(extension)) {
    const stem = elements[last].slice(0, elements[last].length - extension.length);
    const tidy = stem.replace(/(?:\s+[-–—])*\s+$/, "");
    if (tidy !== "") elements[last] = tidy + extension;
  }
  return elements.join("/");
}

const STRAY_START = /(?:^|\/)(?:\s|[-–—]\s)/;

export const textOf = (value: unknown): string => (value === undefined || value === null ? "" : String(value));

/** The ids a server GUID yields, "" for each it does not. */
export type GuidIds = Readonly<{ imdb: string; thetvdb: string; tmdb: string }>;

const NO_IDS: GuidIds = Object.freeze({ imdb: "", thetvdb: "", tmdb: "" });
const keptIds = keptReadings(
  50_000,
  (guid): GuidIds => Object.freeze({ imdb: imdbIdFromGuid(guid) ?? "", thetvdb: tvdbIdFromGuid(guid) ?? "", tmdb: tmdbIdFromGuid(guid) ?? "" }),
);
const ID_NAMES = ["imdb", "thetvdb", "tmdb"] as const;

/** The three ids of a server GUID, empty without one: read once per GUID, never changed. */
export function guidIds(guid: string | undefined): GuidIds {
  return guid ? keptIds(guid, NO_OTHER_TEXTS) : NO_IDS;
}
const NO_OTHER_TEXTS: readonly string[] = [];

const keptReferences = new WeakMap<GuidIds, string>();

/** " {imdb}", " {thetvdb}", " {tmdb}" for each id the GUID yields, in this order. */
export function idReferences(ids: GuidIds): string {
  let text = keptReferences.get(ids);
  if (text === undefined) {
    text = ID_NAMES.filter((name) => ids[name] !== "").map((name) => ` {${name}}`).join("");
    if (Object.isFrozen(ids)) keptReferences.set(ids, text);
  }
  return text;
}

export const lastElement = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/**
 * Extras go into "Extras" below the library folder when the server's file name says so, once the
 * words of the given titles are taken out of it ("The Interview" is no interview), or when the
 * file already lies in an extras folder. The first title is the show's or the movie's own, and
 * its own folder is never taken for an extras folder, whatever it is called (a show named
 * "Extras"). `placed` lists the folders that tell where the file lies: the proposal's own, unless
 * the caller gives those of the server path below its library root.
 */
export function moveToExtras(
  proposed: string,
  file: string,
  enabled: unknown,
  flags: string[],
  titles: readonly (string | null | undefined)[] = [],
  placed?: readonly string[],
): string {
  if (enabled !== true) return proposed;
  if (!inExtrasFolder(placed ?? foldersOf(proposed), titles[0]) && !namesAnExtra(file, titles)) return proposed;
  flags.push("moved-to-extras");
  return `Extras/${lastElement(proposed)}`;
}

/** The folders of a "/" path: its elements before the last. */
const foldersOf = (path: string) => pathElements(path).slice(0, -1);

const EXTRAS_FOLDER = /^extras$/i;

/** The word "extras" in a title ("Extras", "The Extras"; not "Extrasensory"). */
const EXTRAS_WORD = /(?<![\p{L}\p{N}])extras(?![\p{L}\p{N}])/iu;

/**
 * Whether one of the folders is named "Extras", the show's or movie's own folder aside: where its
 * title has the word "extras", one such folder is counted as its own folder, not as an extras one.
 */
function inExtrasFolder(folders: readonly string[], ownTitle: string | null | undefined): boolean {
  let count = 0;
  for (const folder of folders) if (EXTRAS_FOLDER.test(folder)) count++;
  return count > (count > 0 && EXTRAS_WORD.test(ownTitle ?? "") ? 1 : 0);
}

/** Whether the server's file name says extra, once the words of the titles are out; kept per file and titles. */
const namesAnExtra = keptReadings(50_000, (file, titles) => {
  const name = withoutTitleWords(fileNameOf(file), titles).toLowerCase();
  return extrasPatterns.some((pattern) => pattern.test(name));
});

/** A disc image's name says so: "Film.iso" becomes "Film [ISO].iso". */
export function markDiscImage(proposed: string, extension: string, enabled: unknown, flags: string[]): string {
  if (enabled !== true || extension.toLowerCase() !== ".iso") return proposed;
  flags.push("marked-iso");
  const cut = proposed.lastIndexOf("/") + 1;
  return `${proposed.slice(0, cut)}${proposed.slice(cut).replace(/\.iso$/i, "")} [ISO].iso`;
}

export const toNfc = (text: string) => {
  // ASCII text is in NFC already.
  if (!hasNonAscii(text)) return text;
  try {
    return text.normalize("NFC");
  } catch {
    return text;
  }
};

/** The name with the extension at its end (compared as written). */
export const withExtension = (name: string, extension: string) => (name.endsWith(extension) ? name : name + extension);

const targetKey = (path: string) => toNfc(path).toLowerCase();

/**
 * The rows that aim a file (video part or subtitle) at a path another file aims at, letter case
 * ignored; a row whose own files share a path too. Read in one pass: each path keeps the row that
 * aimed at it first, which joins the rows of every later file aimed there.
 */
function rowsSharingTargets<R extends ProposalRow>(rows: readonly R[]): Set<R> {
  const first = new Map<string, R>();
  const sharing = new Set<R>();
  const aim = (row: R, path: string) => {
    const key = targetKey(path);
    const owner = first.get(key);
    if (owner === undefined) {
      first.set(key, row);
    } else {
      sharing.add(owner);
      sharing.add(row);
    }
  };
  for (const row of rows) {
    if (row.parts) for (const part of row.parts) aim(row, part.proposed);
    else aim(row, row.proposed);
    if (row.subtitleOperations) for (const op of row.subtitleOperations) aim(row, op.proposedPath);
  }
  return sharing;
}

const isMarkedDuplicate = (row: ProposalRow) => row.status === "error" && row.flags.includes("duplicate-target");

function markDuplicate<R extends ProposalRow>(row: R): R {
  row.status = "error";
  if (!row.flags.includes("duplicate-target")) row.flags.push("duplicate-target");
  return row;
}

/**
 * Two rows (or subtitle operations) that would send files to one path, letter case ignored, are
 * both rated "error" with "duplicate-target": a run never moves two files onto one name.
 */
export function markDuplicateTargets<R extends ProposalRow>(rows: R[]): R[] {
  rowsSharingTargets(rows).forEach(markDuplicate);
  return rows;
}

/**
 * The same rule for rows that are not this check's to change: each row that shares a target comes
 * back as a red copy; the others come back as they are.
 */
export function withDuplicateTargetsMarked<R extends ProposalRow>(rows: readonly R[]): R[] {
  const sharing = rowsSharingTargets(rows);
  return rows.map((row) => (sharing.has(row) && !isMarkedDuplicate(row) ? markDuplicate({ ...row, flags: [...row.flags] }) : row));
}

const mergedFlags = (rows: readonly ProposalRow[]) => [...new Set(rows.flatMap((row) => row.flags))];
const episodeNumberOf = (row: ProposalRow & { metadata?: unknown }) => {
  const index = (row.metadata as { index?: unknown } | undefined)?.index;
  return typeof index === "number" ? index : Number.POSITIVE_INFINITY;
};

/**
 * One file, one row: the server lists a file that holds several episodes once per episode, and
 * renaming it twice would fail the second time. Rows of one source file become the row of the
 * lowest episode (the first listed of equal ones), at its place, carrying the flags of all.
 */
export function oneRowPerFile<R extends ProposalRow>(rows: readonly R[]): R[] {
  const firstOf = new Map<string, number>();
  let shared: Map<string, R[]> | null = null;
  rows.forEach((row, i) => {
    const first = firstOf.get(row.filePath);
    if (first === undefined) {
      firstOf.set(row.filePath, i);
      return;
    }
    shared ??= new Map();
    const group = shared.get(row.filePath);
    if (group) group.push(row);
    else shared.set(row.filePath, [rows[first], row]);
  });
  const groups = shared as Map<string, R[]> | null;
  if (groups === null) return [...rows];
  const kept: R[] = [];
  for (const row of rows) {
    const group = groups.get(row.filePath);
    if (!group) {
      kept.push(row);
      continue;
    }
    if (group[0] !== row) continue;
    const first = group.reduce((best, candidate) => (episodeNumberOf(candidate) < episodeNumberOf(best) ? candidate : best));
    kept.push({ ...first, flags: mergedFlags(group) });
  }
  return kept;
}
