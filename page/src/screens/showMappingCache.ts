// The page's side of the show-mapping cache: the server id that keys mappings and caches, the
// routines around the cache commands, and the update of a library's cache for one page of shows.
// Finding out whether a show lies under a mapped folder costs one request per show, so the answer
// is kept per server and library until the mappings change.
import {
  invoke,
  type PathMappingDto,
  type PlexMetadataItem,
  type ShowMappingCache,
  type ShowMappingData,
  type StoredPathMapping,
} from "../base/bridge";
import { isUnderLibraryRoot } from "../naming/paths";
import { currentPlexToken } from "../base/plexToken";

/**
 * The id a server is known by on the native side: its machine identifier, else the host of its
 * address (lower-cased for http and https URLs), else the address cut before its port.
 */
export function serverIdOf(server: { machineIdentifier?: string | null; address?: string | null }): string {
  const id = server.machineIdentifier;
  if (typeof id === "string" && id.trim() !== "") return id.trim();
  const address = server.address ?? "";
  if (address === "") return "";
  let url: URL | null = null;
  try {
    url = new URL(address);
  } catch {
    url = null;
  }
  // "nas:32400" reads as a URL of the scheme "nas" without a host: the address is the id then.
  if (url) return url.hostname || address;
  const cut = address.replace(/^https?:\/\//, "").split(":")[0];
  return cut || address;
}

export const CHECKSUM_NEEDS_SERVER_ID = "serverId is required for checksum generation";

/** The stored entries as the checksum command reads them, in stored order. */
export function pathMappingDtos(mappings: readonly StoredPathMapping[]): PathMappingDto[] {
  return mappings.map((entry) => ({
    serverId: entry.server_id,
    plexRoot: entry.plex_root,
    localRoot: entry.local_root,
    platform: entry.platform ?? null,
  }));
}

/** The checksum of every stored mapping (of all servers) with this server's id; a change of either invalidates caches. */
export async function generateMappingsChecksum(mappings: readonly StoredPathMapping[], serverId: string): Promise<string> {
  if (!serverId) throw new Error(CHECKSUM_NEEDS_SERVER_ID);
  console.debug("[cache] generateMappingsChecksum → input", { serverId, first: mappings[0] ?? null, count: mappings.length });
  const args = { serverId, mappings: pathMappingDtos(mappings) };
  console.debug("[cache] generateMappingsChecksum → payload", args);
  try {
    const checksum = await invoke("generate_mappings_checksum_cmd", args);
    console.debug("[cache] generateMappingsChecksum ← result", checksum);
    return checksum;
  } catch (failure) {
    console.error("[cache] generateMappingsChecksum × error", failure);
    throw failure;
  }
}

/** The stored cache, or null when there is none or it cannot be read. */
export async function loadShowMappingCache(serverId: string, libraryId: string): Promise<ShowMappingCache | null> {
  const args = { serverId, libraryId };
  console.debug("[cache] loadShowMappingCache →", args);
  try {
    const cache = await invoke("load_show_mapping_cache", args);
    console.debug("[cache] loadShowMappingCache ←", { found: cache != null, keys: cache ? Object.keys(cache) : [] });
    return cache ?? null;
  } catch (failure) {
    console.warn("Failed to load show mapping cache:", failure);
    return null;
  }
}

export async function saveShowMappingCache(serverId: string, libraryId: string, cache: ShowMappingCache): Promise<void> {
  console.debug("[cache] saveShowMappingCache →", serverId, libraryId, {
    lastUpdated: cache.lastUpdated,
    shows: Object.keys(cache.shows).length,
  });
  try {
    await invoke("save_show_mapping_cache", { serverId, libraryId, cache });
    console.debug("[cache] saveShowMappingCache ← ok");
  } catch (failure) {
    console.warn("Failed to save show mapping cache:", failure);
  }
}

export async function invalidateShowMappingCache(serverId: string, libraryId: string): Promise<void> {
  const args = { serverId, libraryId };
  console.debug("[cache] invalidateShowMappingCache →", args);
  try {
    await invoke("invalidate_show_mapping_cache", args);
    console.debug("[cache] invalidateShowMappingCache ← ok");
  } catch (failure) {
    console.warn("Failed to invalidate show mapping cache:", failure);
  }
}

export async function clearAllShowMappingCaches(): Promise<void> {
  try {
    await invoke("clear_all_show_mapping_caches");
  } catch (failure) {
    console.warn("Failed to clear all show mapping caches:", failure);
    throw failure;
  }
}

export async function getCacheDirectoryPath(): Promise<string> {
  try {
    return await invoke("get_cache_directory_path");
  } catch (failure) {
    console.warn("Failed to get cache directory path:", failure);
    return "unknown";
  }
}

/** A cache stays valid for as long as the mappings it was made with: it has no age limit. */
export function isShowCacheValid(cache: ShowMappingCache | null | undefined, checksum: string): boolean {
  return cache != null && cache.mappingsChecksum === checksum;
}

type Loose = { [key: string]: unknown };
const isObject = (value: unknown): value is Loose => typeof value === "object" && value !== null && !Array.isArray(value);
const firstOf = (value: unknown): unknown => (Array.isArray(value) ? value[0] : undefined);

/** The file of the first episode in a `fetch_show_episodes` answer, or "" when the answer has none. */
export function firstEpisodeFilePath(answer: unknown): string {
  const container = isObject(answer) ? answer.MediaContainer : undefined;
  if (!isObject(container)) return "";
  const items = Array.isArray(container.Metadata) ? container.Metadata : Array.isArray(container.Video) ? container.Video : [];
  const media = isObject(items[0]) ? firstOf(items[0].Media) : undefined;
  const part = isObject(media) ? firstOf(media.Part) : undefined;
  const file = isObject(part) ? part.file : undefined;
  return file == null ? "" : String(file);
}

/** The name a tag element stands for: its `tag`, or the element itself when it is a text. */
function tagName(element: unknown): string | null {
  if (isObject(element)) return typeof element.tag === "string" ? element.tag : null;
  return typeof element === "string" ? element : null;
}

const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : value == null ? [] : [value]);

export type ShowCacheMetadata = Pick<ShowMappingData, "posterUrl" | "year" | "genre" | "studio" | "creators" | "yearsRunning">;

/** The metadata fields of a cache entry, from one show of a `fetch_tv_shows` answer; each only when the show yields it. */
export function showCacheEntryFromMetadata(show: PlexMetadataItem | Loose, serverAddress: string): ShowCacheMetadata {
  const item = show as Loose;
  const entry: ShowCacheMetadata = {};
  // Only a path keeps the poster on the server: "@other.example/x" would change the address's host.
  if (typeof item.thumb === "string" && item.thumb.startsWith("/")) entry.posterUrl = serverAddress + item.thumb;
  const year = item.year == null ? NaN : Number.parseInt(String(item.year), 10);
  if (Number.isFinite(year) && year !== 0) entry.year = year;

  const genre = item.Genre;
  if (Array.isArray(genre)) {
    const name = genre.length > 0 ? tagName(genre[0]) : null;
    if (name !== null) entry.genre = name;
  } else if (isObject(genre)) {
    if (typeof genre.tag === "string") entry.genre = genre.tag;
  } else if (typeof genre === "string") {
    entry.genre = genre;
  }

  if (item.studio != null) entry.studio = String(item.studio);

  const names = [...asList(item.Writer), ...asList(item.Director), ...asList(item.Role).slice(0, 3)]
    .map(tagName)
    .filter((name): name is string => name !== null);
  const creators = [...new Set(names)];
  if (creators.length > 0) entry.creators = creators;

  const seasons = Number(item.childCount);
  if (entry.year !== undefined && item.childCount != null && Number.isFinite(seasons)) {
    entry.yearsRunning = `${String(item.year)}-${year + Math.ceil(seasons / 2)}`;
  }
  return entry;
}

/** The key a show is cached under: its rating key, else its key; "" when it has neither. */
export function showRatingKeyOf(show: PlexMetadataItem | Loose): string {
  const item = show as Loose;
  const key = item.ratingKey ?? item.key;
  return key == null ? "" : String(key);
}

export interface CacheRefreshInput {
  serverId: string;
  library: { key: string; roots: readonly string[] };
  mappings: readonly StoredPathMapping[];
  shows: readonly (PlexMetadataItem | Loose)[];
  serverAddress: string;
  /** The stored cache no longer matches the mappings: the shown list is emptied while it is rebuilt. */
  onRebuild?: () => void;
  /** True while shows are being checked, false when that has ended. */
  onBuilding?: (building: boolean) => void;
}

/**
 * Brings the library's cache up to date for one fetched page of shows: checks each show not yet
 * in it (one episode request each) and saves the result. Answers the working cache.
 */
export async function refreshShowMappingCache(input: CacheRefreshInput): Promise<ShowMappingCache> {
  const { serverId, library, mappings, shows, serverAddress } = input;
  console.log("[ShowSelection] Generating checksum for mappings");
  const checksum = await generateMappingsChecksum(mappings, serverId);
  console.log("[ShowSelection] Loading cache for server:", serverId, "library:", library.key);
  const stored = await loadShowMappingCache(serverId, library.key);

  const valid = isShowCacheValid(stored, checksum);
  let working: ShowMappingCache;
  if (valid) {
    working = { ...stored!, shows: { ...stored!.shows } };
  } else {
    input.onRebuild?.();
    // The entries of an outdated cache are kept; only the stamp changes.
    working = { lastUpdated: Date.now(), mappingsChecksum: checksum, shows: { ...(stored?.shows ?? {}) } };
  }

  const toCheck = shows.filter((show) => {
    const key = showRatingKeyOf(show);
    return key !== "" && !(key in working.shows);
  });
  if (toCheck.length === 0) {
    // A re-stamped cache is saved too, or every later load would find it outdated again.
    if (!valid) await saveShowMappingCache(serverId, library.key, working);
    return working;
  }

  input.onBuilding?.(true);
  const failed = new Set<string>();
  for (const show of toCheck) {
    const key = showRatingKeyOf(show);
    try {
      const answer = await invoke("fetch_show_episodes", {
        server: serverAddress,
        showRatingKey: key,
        token: currentPlexToken(),
        start: 0,
        size: 1,
      });
      const location = firstEpisodeFilePath(answer);
      working.shows[key] = {
        isMapped: location !== "" && isUnderLibraryRoot(location, library.roots),
        location,
        lastChecked: Date.now(),
        ...showCacheEntryFromMetadata(show, serverAddress),
      };
    } catch (failure) {
      console.warn("Failed to fetch data for show " + String((show as Loose).title ?? "") + ":", failure);
      working.shows[key] = { isMapped: false, location: "", lastChecked: Date.now() };
      failed.add(key);
    }
  }

  working.lastUpdated = Date.now();
  working.mappingsChecksum = checksum;
  // A show whose request failed is shown unmapped but not stored, so the next load checks it again.
  const kept = Object.fromEntries(Object.entries(working.shows).filter(([key]) => !failed.has(key)));
  await saveShowMappingCache(serverId, library.key, { ...working, shows: kept });
  input.onBuilding?.(false);
  return working;
}
