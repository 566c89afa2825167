// From items to rows: every item named by the naming engine, the subtitle files of the listed
// videos asked of the native side once and paired with their rows, and the rows that would send
// two files to one path marked. One recomputation shares one sanitiser answer per distinct name
// and sends all its movies to the native side in one destinations request; a newer recomputation
// stops an older one at its next native call.
import { invoke, type CharacterReplacement, type MovieDestination, type MovieDestinationRequest } from "../base/bridge";
import { proposeEpisodeName } from "../naming/episode";
import { proposeMovieName } from "../naming/movie";
import { proposeTrackName } from "../naming/music";
import {
  markDuplicateTargets,
  nativeNamingBridge,
  oneRowPerFile,
  type NamingBridge,
  type PreviewItem,
  type ProposalRow,
} from "../naming/proposal";
import { pairSubtitleOperations } from "../naming/subtitles";
import type { UiSettings } from "../base/settingsModel";

/** One row of the preview: the proposal, the item it was made from, its paired subtitles. */
export interface PreviewRow extends ProposalRow {
  metadata: PreviewItem;
}

export interface RowContext {
  settings: UiSettings;
  /** The library's type: "movie", "show", "artist", … */
  libraryType: string;
  libraryKey: string;
  libraryFolder: string | null;
  libraryRoots: readonly string[];
  serverId: string;
}

/** The template the library's rows are named with. */
export function activeTemplateOf(settings: UiSettings, libraryType: string): string {
  const templates = settings.templates;
  return libraryType === "movie" ? templates?.movie : libraryType === "show" ? templates?.episode : templates?.music;
}

/** The first collection tag of a movie: its `tag`, else the element itself; "" without one. */
export function firstCollectionOf(item: { Collection?: unknown[] }): string {
  const first = item.Collection?.[0];
  if (first === undefined || first === null) return "";
  if (typeof first === "object") {
    const tag = (first as { tag?: unknown }).tag;
    return tag === undefined || tag === null ? "" : String(tag);
  }
  return String(first);
}

/** The error a stopped recomputation's calls end with; nobody shows it. */
export const STALE_RUN = "a newer recomputation replaced this one";

/**
 * The naming commands for one recomputation. The sanitiser is asked once per distinct name and
 * replacement set; destination requests made in the same turn go to the native side as one, each
 * caller getting the answer for its own items (by position, so two items with one rating key
 * still get their own). Once `isCurrent` says no, nothing more reaches the native side.
 */
export function sharedNamingBridge(base: NamingBridge = nativeNamingBridge, isCurrent: () => boolean = () => true): NamingBridge {
  const sanitized = new Map<string, Promise<string>>();
  type Waiting = { request: MovieDestinationRequest; resolve: (answer: MovieDestination[]) => void; reject: (error: unknown) => void };
  let waiting: Waiting[] = [];

  const sendWaiting = () => {
    const batch = waiting;
    waiting = [];
    if (!isCurrent()) {
      for (const entry of batch) entry.reject(STALE_RUN);
      return;
    }
    // Requests join only when their settings and library roots are the same.
    const groups: Waiting[][] = [];
    for (const entry of batch) {
      const group = groups.find(
        ([first]) =>
          first.request.settings === entry.request.settings &&
          first.request.library_roots.join("\u0000") === entry.request.library_roots.join("\u0000"),
      );
      if (group) group.push(entry);
      else groups.push([entry]);
    }
    for (const group of groups) {
      const items = group.flatMap((entry) => entry.request.items);
      const { settings, library_roots } = group[0].request;
      base.movieDestinations({ settings, library_roots, items }).then(
        (answer) => {
          const byPosition = Array.isArray(answer) && answer.length === items.length;
          let at = 0;
          for (const entry of group) {
            const count = entry.request.items.length;
            entry.resolve(byPosition ? answer.slice(at, at + count) : answer);
            at += count;
          }
        },
        (error) => group.forEach((entry) => entry.reject(error)),
      );
    }
  };

  return {
    sanitize(filename: string, replacement: CharacterReplacement) {
      if (!isCurrent()) return Promise.reject(STALE_RUN);
      const key = `${filename}\u0000${JSON.stringify(replacement)}`;
      let answer = sanitized.get(key);
      if (!answer) {
        answer = base.sanitize(filename, replacement);
        sanitized.set(key, answer);
      }
      return answer;
    },
    movieDestinations(request) {
      return new Promise<MovieDestination[]>((resolve, reject) => {
        if (waiting.length === 0) queueMicrotask(sendWaiting);
        waiting.push({ request, resolve, reject });
      });
    },
  };
}

/** One item named; the item is copied first, so manual fixes never pile up on the loaded items. */
export async function nameItem(loaded: PreviewItem, context: RowContext, bridge: NamingBridge): Promise<PreviewRow> {
  const { settings, libraryFolder, libraryRoots } = context;
  const item = { ...loaded } as PreviewItem;
  let proposal;
  if (item.type === "movie") {
    proposal = await proposeMovieName(
      item,
      settings.templates?.movie,
      firstCollectionOf(item),
      settings,
      libraryFolder,
      libraryRoots,
      bridge,
    );
  } else if (item.type === "episode") {
    proposal = await proposeEpisodeName(
      item,
      settings.templates?.episode,
      settings.tv?.seasonFolders === true,
      settings,
      libraryFolder,
      libraryRoots,
      bridge,
    );
  } else {
    proposal = await proposeTrackName(item, settings.templates?.music, settings, libraryFolder, libraryRoots, bridge);
  }
  return { ...proposal, metadata: item };
}

/**
 * Names the items, all started at once so their destination requests share one native call; the
 * rows keep the items' order. Null when a newer run replaced this one before it ended.
 */
export async function nameItems(
  items: readonly PreviewItem[],
  context: RowContext,
  isCurrent: () => boolean = () => true,
  base: NamingBridge = nativeNamingBridge,
): Promise<PreviewRow[] | null> {
  const bridge = sharedNamingBridge(base, isCurrent);
  const rows = await Promise.all(items.map((item) => nameItem(item, context, bridge)));
  return isCurrent() ? rows : null;
}

/** The flag of a row whose file the native side did not find on disk, and the line it shows. */
export const MISSING_FILE = "missing-file";
export const MISSING_FILE_LINE = "file not found on disk; has the media server rescanned since?";

/**
 * Rows whose file is not on disk turn red with "missing-file", so they are never sent: the server
 * may still list a file at the path a run moved it from until it rescans. `missing` holds the
 * paths as they were sent (the rows' `filePath`).
 */
export function markMissingFiles<R extends ProposalRow>(rows: R[], missing: readonly string[] | null | undefined): R[] {
  if (!Array.isArray(missing) || missing.length === 0) return rows;
  const gone = new Set(missing);
  for (const row of rows) {
    if (!gone.has(row.filePath)) continue;
    row.status = "error";
    if (!row.flags.includes(MISSING_FILE)) row.flags.push(MISSING_FILE);
  }
  return rows;
}

/**
 * A whole recomputation: the rows of the items (one row per file: an episode file the server
 * lists once per episode gives one), then one subtitle preview for all their files in row order,
 * paired with the rows (a failed preview leaves the rows without subtitles), the rows whose file
 * is not on disk marked, then the duplicate-target check. No item, no native call. Null when a
 * newer run replaced this one.
 */
export async function computeRows(
  items: readonly PreviewItem[],
  context: RowContext,
  isCurrent: () => boolean = () => true,
  base: NamingBridge = nativeNamingBridge,
): Promise<PreviewRow[] | null> {
  if (items.length === 0) return [];
  const named = await nameItems(items, context, isCurrent, base);
  if (named === null) return null;
  const rows = oneRowPerFile(named);
  try {
    const answer = await invoke("preview_video_renames", {
      request: {
        library_id: context.libraryKey,
        scope: rows.flatMap((row) => (row.parts ? row.parts.map((part) => part.filePath) : [row.filePath])),
        settings: context.settings,
        server_id: context.serverId,
      },
    });
    if (!isCurrent()) return null;
    pairSubtitleOperations(rows, answer, { libraryFolder: context.libraryFolder, libraryRoots: context.libraryRoots });
    markMissingFiles(rows, answer?.missing_files);
  } catch (error) {
    if (!isCurrent()) return null;
    console.error("[Preview] Subtitle preview failed; rows keep no subtitle operations:", error);
  }
  return markDuplicateTargets(rows);
}
