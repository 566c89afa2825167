// The show list's own rules, apart from the screen: how one show of a server answer becomes a
// card, the quick-search filter, the client pages, the choice between adding search results and
// loading again, and the session keys the search text and scroll position are kept under.
import { invoke, type PlexMetadataItem, type ShowMappingCache, type ShowMappingData } from "../base/bridge";
import { currentPlexToken } from "../base/plexToken";
import { showRatingKeyOf } from "./showMappingCache";

export interface ShowListItem {
  ratingKey: string;
  title: string;
  posterUrl?: string;
  cachedPosterUrl?: string;
  location: string;
  isMapped: boolean;
  mappingStatus: "checked";
  year?: number;
  genre?: string;
  studio?: string;
  creators?: string[];
  yearsRunning?: string;
}

/** Shows per client page, whatever the server page size. */
export const CLIENT_PAGE_SIZE = 20;

export const searchKeyOf = (address: string, libraryKey: string) => `showSearch-${address}-${libraryKey}`;
export const scrollKeyOf = (address: string, libraryKey: string) => `showScroll-${address}-${libraryKey}`;

/** A server id that names a server: not empty, and not made from a missing value. */
export const isUsableServerId = (serverId: string) => serverId !== "" && !serverId.includes("undefined");

const JPEG_DATA = "data:image/jpeg;base64,";
/** Only an inline JPEG is shown as a cached poster; anything else could reach out of the page. */
export const isPosterData = (value: unknown): value is string => typeof value === "string" && value.startsWith(JPEG_DATA);
/** Only a path on the server is asked for: any other thumb would name another host. */
export const isServerPath = (thumb: unknown): thumb is string => typeof thumb === "string" && thumb.startsWith("/");

/** The shows of a `fetch_tv_shows` answer; a missing answer, container or list is an empty list. */
export function showsOfAnswer(answer: unknown): PlexMetadataItem[] {
  const container = (answer as { MediaContainer?: { Directory?: unknown } } | null | undefined)?.MediaContainer;
  const list = container?.Directory;
  return Array.isArray(list) ? (list as PlexMetadataItem[]) : [];
}

/** The show's poster as an inline JPEG through the native poster cache, or undefined. */
export async function fetchShowPoster(serverAddress: string, _ratingKey: string, thumb: unknown): Promise<string | undefined> {
  if (!isServerPath(thumb)) return undefined;
  const token = currentPlexToken() ?? "";
  try {
    const answer = await invoke("fetch_plex_image", { serverUrl: serverAddress, imagePath: thumb, token });
    return isPosterData(answer) ? answer : undefined;
  } catch (failure) {
    console.warn("Failed to fetch cached poster:", failure);
    return undefined;
  }
}

const text = (value: unknown): string | undefined => (value == null ? undefined : String(value));

/** One card's data from a show of the answer, its cache entry and its fetched poster; null for a show without a key. */
export function buildShowItem(
  show: PlexMetadataItem,
  entry: ShowMappingData | undefined,
  poster: string | undefined,
  serverAddress: string,
): ShowListItem | null {
  const ratingKey = showRatingKeyOf(show);
  if (ratingKey === "") return null;
  const item: ShowListItem = {
    ratingKey,
    title: text(show.title) ?? "",
    location: entry?.location ?? "",
    isMapped: entry?.isMapped === true,
    mappingStatus: "checked",
  };
  const posterUrl = entry?.posterUrl ?? (isServerPath(show.thumb) ? serverAddress + show.thumb : undefined);
  if (posterUrl) item.posterUrl = posterUrl;
  const cached = isPosterData(entry?.cachedPosterUrl) ? entry!.cachedPosterUrl! : poster;
  if (isPosterData(cached)) item.cachedPosterUrl = cached;

  const year = entry?.year ?? (show.year == null ? undefined : Number.parseInt(String(show.year), 10));
  if (typeof year === "number" && Number.isFinite(year)) item.year = year;
  const genres = (show as { Genre?: unknown }).Genre;
  const firstGenre = Array.isArray(genres) && genres.length > 0 ? (genres[0] as { tag?: unknown } | null)?.tag : undefined;
  const genre = entry?.genre ?? text(firstGenre);
  if (genre) item.genre = genre;
  const studio = entry?.studio ?? text(show.studio);
  if (studio) item.studio = studio;
  if (entry?.creators && entry.creators.length > 0) item.creators = [...entry.creators];
  if (entry?.yearsRunning) item.yearsRunning = entry.yearsRunning;
  return item;
}

/** The cards of one answer, in its order; posters are fetched one after another. */
export async function buildShowItems(
  shows: readonly PlexMetadataItem[],
  cache: ShowMappingCache,
  serverAddress: string,
): Promise<ShowListItem[]> {
  const items: ShowListItem[] = [];
  for (const show of shows) {
    const key = showRatingKeyOf(show);
    if (key === "") continue;
    const poster = await fetchShowPoster(serverAddress, key, show.thumb);
    const item = buildShowItem(show, cache.shows[key], poster, serverAddress);
    if (item) items.push(item);
  }
  return items;
}

/** The shows whose title holds the search text, letter case aside; the text is used as typed, blanks included. */
export function filterShows<T extends { title: string }>(shows: readonly T[], search: string): readonly T[] {
  if (search.trim() === "") return shows;
  const needle = search.toLowerCase();
  return shows.filter((show) => show.title.toLowerCase().includes(needle));
}

export const pageCountOf = (count: number, pageSize: number = CLIENT_PAGE_SIZE) => Math.max(1, Math.ceil(count / pageSize));

export function pageOf<T>(shows: readonly T[], page: number, pageSize: number = CLIENT_PAGE_SIZE): T[] {
  return shows.slice((page - 1) * pageSize, page * pageSize);
}

/**
 * A search reload adds the server's matches below the listed shows when no listed title holds the
 * text and the server has more; otherwise it loads from the start.
 */
export function searchAppends(search: string, shows: readonly { title: string }[], exhausted: boolean): boolean {
  if (search.trim() === "" || shows.length === 0 || exhausted) return false;
  return filterShows(shows, search).length === 0;
}

/** "Creators: A, B +1 more", or null when there is no creator. */
export function creatorsLine(creators: readonly string[] | undefined): string | null {
  if (!creators || creators.length === 0) return null;
  const more = creators.length > 2 ? ` +${creators.length - 2} more` : "";
  return `Creators: ${creators.slice(0, 2).join(", ")}${more}`;
}

/** The listed shows with the new ones added after them, each rating key once. */
export function appendNew(listed: readonly ShowListItem[], added: readonly ShowListItem[]): ShowListItem[] {
  const seen = new Set(listed.map((show) => show.ratingKey));
  const result = [...listed];
  for (const show of added) {
    if (seen.has(show.ratingKey)) continue;
    seen.add(show.ratingKey);
    result.push(show);
  }
  return result;
}
