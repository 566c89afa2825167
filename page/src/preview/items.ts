// How the preview reads server answers: one item per element that names a media file, the next
// page's start from the server's own paging, the library's local folder, and the search hits
// that may join the list.
import type { PlexMetadataItem, StoredPathMapping } from "../base/bridge";
import type { EpisodePreviewItem, MoviePreviewItem, MusicPreviewItem, PreviewItem } from "../naming/proposal";
import { isUnderLibraryRoot, parseEpisodeFromFilename } from "../naming/paths";

type Element = PlexMetadataItem & Record<string, unknown>;

/** The media file an element names (`Media[0].Part[0].file`), "" without one. */
export function filePathOf(element: unknown): string {
  const file = (element as Element | null | undefined)?.Media?.[0]?.Part?.[0]?.file;
  return file === undefined || file === null ? "" : String(file);
}

/** The elements of a library or episode answer; an answer without the list gives none. */
export function elementsOf(answer: unknown): Element[] {
  const list = (answer as { MediaContainer?: { Metadata?: unknown } } | null | undefined)?.MediaContainer?.Metadata;
  return Array.isArray(list) ? (list.filter((e) => e && typeof e === "object") as Element[]) : [];
}

/** A count the server sent as a number or as the text of one; NaN for anything else. */
const countValue = (value: unknown) =>
  typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : Number.NaN;

/**
 * Where the next page starts: the answer's own `offset` + `size` when it gives both, else this
 * page's start plus the elements it held (elements without a file count: they take a place on
 * the server's pages).
 */
export function nextStartOf(answer: unknown, start: number): number {
  const container = (answer as { MediaContainer?: { offset?: unknown; size?: unknown } } | null | undefined)?.MediaContainer;
  const offset = countValue(container?.offset);
  const size = countValue(container?.size);
  if (Number.isInteger(offset) && Number.isInteger(size) && offset >= 0 && size >= 0) return offset + size;
  return start + elementsOf(answer).length;
}

/** The value's text; `fallback` when it is missing or null (and, when asked, when it is ""). */
function textOr(value: unknown, fallback: string, emptyIsMissing = false): string {
  if (value === undefined || value === null || (emptyIsMissing && value === "")) return fallback;
  return String(value);
}

/** A number only when the member is present and not 0 or empty. */
function countOf(value: unknown): number | undefined {
  if (value === undefined || value === null || value === "" || value === 0 || value === "0") return undefined;
  const number = Number(value);
  return Number.isFinite(number) ? number : undefined;
}

/** A season number: 0 is a season of its own (specials). */
function seasonOf(value: unknown): number | undefined {
  if (value === undefined || value === null || value === "") return undefined;
  const number = Number(value);
  return Number.isFinite(number) ? number : undefined;
}

/** A text member, or a tag list (as an XML answer gives it, or `Genre` in JSON) as its tags. */
function tagText(element: Element, name: string): string {
  const capital = name[0].toUpperCase() + name.slice(1);
  const value = element[name] ?? element[capital];
  if (Array.isArray(value)) {
    return value
      .map((tag) => (tag && typeof tag === "object" ? (tag as { tag?: unknown }).tag : tag))
      .filter((tag) => tag !== undefined && tag !== null && tag !== "")
      .map(String)
      .join(", ");
  }
  return textOr(value, "");
}

/** The rating key, else the key, else the file: an empty one would merge rows. */
const ratingKeyOf = (element: Element, file: string) => textOr(element.ratingKey, textOr(element.key, file, true), true);

export interface ItemOptions {
  /** Search hits take the fallbacks of `ratingKey` and `title` also when the value is empty. */
  emptyIsMissing?: boolean;
}

/** Every part file of the element's first version, in the server's order ("" for a part without one). */
function partFilesOf(element: Element): string[] {
  const parts = (element as { Media?: { Part?: unknown }[] }).Media?.[0]?.Part;
  if (!Array.isArray(parts)) return [];
  return parts.map((part) => {
    const file = (part as { file?: unknown } | null)?.file;
    return file === undefined || file === null ? "" : String(file);
  });
}

export function movieItemOf(element: Element, file: string, options: ItemOptions = {}): MoviePreviewItem {
  const item: MoviePreviewItem = {
    type: "movie",
    ratingKey: ratingKeyOf(element, file),
    title: textOr(element.title, "Unknown", options.emptyIsMissing),
    file,
    plexPath: file,
    edition: textOr(element.edition, textOr(element.editionTitle, "")),
    genre: tagText(element, "genre"),
    studio: textOr(element.studio, ""),
    director: tagText(element, "director"),
    writer: tagText(element, "writer"),
    country: tagText(element, "country"),
    tagline: textOr(element.tagline, ""),
    summary: textOr(element.summary, ""),
    thumb: textOr(element.thumb, ""),
    rating: textOr(element.contentRating, ""),
  };
  const year = countOf(element.year);
  if (year !== undefined) item.year = year;
  if (Array.isArray(element.Collection)) item.Collection = element.Collection;
  if (typeof element.guid === "string") item.guid = element.guid;
  // A movie in several parts is renamed whole; its other versions stay as they are.
  const parts = partFilesOf(element);
  if (parts.length > 1 && parts[0] === file && parts.every((part) => part !== "") && new Set(parts).size === parts.length) {
    item.parts = parts;
  }
  const versions = (element as { Media?: unknown }).Media;
  if (Array.isArray(versions) && versions.length > 1) item.versions = versions.length;
  return item;
}

export function musicItemOf(element: Element, file: string): MusicPreviewItem {
  const item: MusicPreviewItem = {
    type: "music",
    ratingKey: ratingKeyOf(element, file),
    artist: textOr(element.grandparentTitle, "Unknown Artist"),
    album: textOr(element.parentTitle, "Unknown Album"),
    track: textOr(element.title, "Unknown Track"),
    file,
    plexPath: file,
    genre: tagText(element, "genre"),
    thumb: textOr(element.thumb, ""),
  };
  const trackNumber = countOf(element.index);
  if (trackNumber !== undefined) item.trackNumber = trackNumber;
  const disc = countOf(element.parentIndex);
  if (disc !== undefined) item.disc = disc;
  const year = countOf(element.year);
  if (year !== undefined) item.year = year;
  if (typeof element.guid === "string") item.guid = element.guid;
  return item;
}

/**
 * An episode: the server's season (`parentIndex`, 0 included) and episode (`index`) numbers win;
 * the file name's SxxEyy fills in only what the server does not say.
 */
export function episodeItemOf(element: Element, file: string, showTitle: string, options: ItemOptions = {}): EpisodePreviewItem {
  const parsed = parseEpisodeFromFilename(file);
  const season = seasonOf(element.parentIndex) ?? parsed.season;
  const index = countOf(element.index) ?? parsed.index;
  const item: EpisodePreviewItem = {
    type: "episode",
    ratingKey: ratingKeyOf(element, file),
    showTitle,
    title: textOr(element.title, "Episode", options.emptyIsMissing),
    file,
    plexPath: file,
    grandparentTitle: textOr(element.grandparentTitle, showTitle),
    parentTitle: textOr(element.parentTitle, ""),
    thumb: textOr(element.thumb, ""),
  };
  if (season !== undefined) {
    item.season = season;
    item.parentIndex = season;
  }
  if (index !== undefined) item.index = index;
  const year = countOf(element.year);
  if (year !== undefined) item.year = year;
  if (typeof element.guid === "string") item.guid = element.guid;
  return item;
}

export type ItemKind = "movie" | "music" | "episode";

/** The item kind a library lists: "movie" and "artist" name their own, anything else episodes. */
export const itemKindOf = (libraryType: string): ItemKind =>
  libraryType === "movie" ? "movie" : libraryType === "artist" ? "music" : "episode";

/** One item per element that names a file, in answer order. */
export function itemsOfElements(elements: readonly Element[], kind: ItemKind, showTitle: string, options: ItemOptions = {}): PreviewItem[] {
  const items: PreviewItem[] = [];
  for (const element of elements) {
    const file = filePathOf(element);
    if (file === "") continue;
    if (kind === "movie") items.push(movieItemOf(element, file, options));
    else if (kind === "music") items.push(musicItemOf(element, file));
    else items.push(episodeItemOf(element, file, showTitle, options));
  }
  return items;
}

const normalisedRoot = (path: string) => path.replace(/\\/g, "/").replace(/\/+$/, "");

/**
 * The local folder of the library: of this server's mappings, the one whose server folder equals
 * one of the library's roots (backslashes as "/", trailing "/" removed); the longest wins.
 */
export function libraryFolderOf(mappings: readonly StoredPathMapping[], serverId: string, roots: readonly string[]): string | null {
  let best: StoredPathMapping | null = null;
  let bestLength = 0;
  for (const root of roots) {
    const wanted = normalisedRoot(String(root));
    for (const mapping of mappings) {
      if (mapping?.server_id !== serverId || typeof mapping.plex_root !== "string") continue;
      const plexRoot = normalisedRoot(mapping.plex_root);
      if (plexRoot === "" || plexRoot !== wanted || plexRoot.length <= bestLength) continue;
      best = mapping;
      bestLength = plexRoot.length;
    }
  }
  return best && typeof best.local_root === "string" ? best.local_root : null;
}

export interface HitContext {
  /** The library's key as a number; null when it is none. */
  sectionId: number | null;
  libraryType: string;
  roots: readonly string[];
}

/** The library's key as the search's section id: a number, or null. */
export function sectionIdOf(libraryKey: string): number | null {
  if (libraryKey.trim() === "") return null;
  const id = Number(libraryKey);
  return Number.isInteger(id) ? id : null;
}

/** Only a plain file of this library can become a row: no server-internal or query path. */
function isHitFile(path: string, roots: readonly string[]): boolean {
  if (path === "" || path.startsWith("/library/") || path.includes("?") || !path.includes(".")) return false;
  return roots.length === 0 || isUnderLibraryRoot(path, roots);
}

/** The items of a search answer that belong to this library, in hub and item order. */
export function hitItemsOf(answer: unknown, context: HitContext): PreviewItem[] {
  const hubs = (answer as { MediaContainer?: { Hub?: unknown } } | null | undefined)?.MediaContainer?.Hub;
  if (!Array.isArray(hubs)) return [];
  const kind = itemKindOf(context.libraryType);
  const items: PreviewItem[] = [];
  for (const hub of hubs as Element[]) {
    if (!hub || typeof hub !== "object") continue;
    const hubSection = hub.sectionId ?? hub.librarySectionID;
    if (hubSection !== undefined && hubSection !== null && String(hubSection) !== String(context.sectionId)) continue;
    const list = hub.Directory ?? hub.Metadata;
    if (!Array.isArray(list)) continue;
    for (const element of list as Element[]) {
      if (!element || typeof element !== "object") continue;
      const file = filePathOf(element);
      if (!isHitFile(file, context.roots)) continue;
      const showTitle = textOr(
        element.grandparentTitle,
        textOr(element.parentTitle, textOr(element.title, "Unknown Show", true), true),
        true,
      );
      items.push(...itemsOfElements([element], kind, showTitle, { emptyIsMissing: true }));
    }
  }
  return items;
}

/** The first part of a load: the first page of rows and more, small enough to arrive at once. */
export const FIRST_PART = 100;
/** Each later part: few requests for a large library, and no one answer large. */
export const LOAD_PART = 1000;

/** The items of one load and where the next load starts. */
export interface LoadedItems {
  items: PreviewItem[];
  nextStart: number;
}

/**
 * One load of up to `limit` places from `start`, asked of the server a part at a time: the first
 * part small, then parts of `LOAD_PART`. `onFirstPart` hears the first part's items and where
 * the next part starts, when more parts follow. The load ends at the server's last page, and also after an answer that ignores
 * the paging (more elements than asked, or no step forward): that answer is taken as it is.
 */
export async function fetchInParts(
  start: number,
  limit: number,
  fetchPart: (start: number, size: number) => Promise<unknown>,
  itemsOf: (answer: unknown) => PreviewItem[],
  isCurrent: () => boolean = () => true,
  onFirstPart?: (items: PreviewItem[], nextStart: number) => void,
): Promise<LoadedItems> {
  const items: PreviewItem[] = [];
  let at = start;
  for (let asked = 0, part = 0; asked < limit && isCurrent(); part++) {
    const size = Math.min(part === 0 ? FIRST_PART : LOAD_PART, limit - asked);
    const answer = await fetchPart(at, size);
    const given = elementsOf(answer).length;
    const next = nextStartOf(answer, at);
    for (const item of itemsOf(answer)) items.push(item);
    asked += size;
    const more = given === size && next > at && asked < limit;
    at = next;
    if (!more) break;
    if (part === 0 && onFirstPart && isCurrent()) onFirstPart([...items], at);
  }
  return { items, nextStart: at };
}
