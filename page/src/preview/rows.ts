// From items to rows: every item named by the naming engine, the subtitle files of the listed
// videos asked of the native side once and paired with their rows, and the rows that would send
// two files to one path marked. One recomputation shares one sanitiser answer per distinct name
// and sends the movies started together to the native side in one destinations request; the
// screen keeps the sanitiser's answers from one recomputation to the next (they depend only on the
// name and the replacement set), so a settings edit sends no name again. Items are named a slice
// at a time, the page's thread given back between slices, the first page's rows first; a newer
// recomputation stops an older one at its next slice or native call. A settings edit shows its rows
// as soon as they are named, paired with what the last subtitle preview found for the same files,
// while the fresh preview is asked.
import {
  invoke,
  type CharacterReplacement,
  type MovieDestination,
  type MovieDestinationRequest,
  type PreviewResult,
  type RenameOperation,
} from "../base/bridge";
import { episodeRunsListed, proposeEpisodeName, type EpisodeRun } from "../naming/episode";
import { DESTINATION_FAILED, destinationItemOf, destinationOf, draftMovieName, finishMovieName, proposeMovieName, type MovieDraft } from "../naming/movie";
import { proposeTrackName } from "../naming/music";
import {
  markDuplicateTargets,
  withDuplicateTargetsMarked,
  nativeNamingBridge,
  oneRowPerFile,
  type EpisodePreviewItem,
  type MusicPreviewItem,
  type NamingBridge,
  type PreviewItem,
  type ProposalRow,
} from "../naming/proposal";
import { pairedOperationsOf, pairSubtitleOperations, subtitleOwners, type SubtitleOwner } from "../naming/subtitles";
import { allOf, andThen, type Eventually, type Sanitize } from "../naming/checks";
import { keptPerObject, sameTexts } from "../naming/paths";
import type { ManualFix, UiSettings } from "../base/settingsModel";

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
 * Sanitiser answers kept from one recomputation to the next, by replacement set (written as JSON)
 * and then by name: the native answer depends on nothing else. Only answers given are kept, never
 * a failure.
 */
export type SanitizedAnswers = Map<string, Map<string, string>>;

const keptAnswerCount = (answered: SanitizedAnswers) => {
  let count = 0;
  for (const names of answered.values()) count += names.size;
  return count;
};
/** Past this many kept answers the store starts again empty. */
export const SANITIZED_ANSWERS_CAP = 200_000;

/** The rows of the first page: named first, and shown before the rest when the screen asks. */
export const FIRST_ROWS = 25;
/** Items named between two returns to the page's thread. */
export const NAMING_SLICE = 250;

/**
 * Gives the page's thread back (input, painting) before the next slice of work: a message, not a
 * timer, as browsers hold each nested timer back 4 ms, which 40 slices would add up to.
 */
const nextTask = () =>
  new Promise<void>((resolve) => {
    if (typeof MessageChannel !== "function") {
      setTimeout(resolve, 0);
      return;
    }
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });

/**
 * The naming commands for one recomputation. The sanitiser is asked once per distinct name and
 * replacement set; destination requests made in the same turn go to the native side as one, each
 * caller getting the answer for its own items (by position, so two items with one rating key
 * still get their own). Once `isCurrent` says no, nothing more reaches the native side.
 */
export function sharedNamingBridge(
  base: NamingBridge = nativeNamingBridge,
  isCurrent: () => boolean = () => true,
  answered?: SanitizedAnswers,
): NamingBridge {
  const sanitized = new Map<string, Promise<string>>();
  // One recomputation names with one settings object: each replacement set is written out once.
  const replacementText = keptPerObject((replacement: CharacterReplacement) => JSON.stringify(replacement));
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
      const roots = entry.request.library_roots;
      const group = groups.find(
        ([first]) =>
          first.request.settings === entry.request.settings &&
          first.request.library_roots.length === roots.length &&
          first.request.library_roots.every((root, i) => root === roots[i]),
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

  // The kept answers of one replacement set, found once: every name of a recomputation is looked up.
  const keptNames = new WeakMap<CharacterReplacement, Map<string, string>>();
  const known = (filename: string, replacement: CharacterReplacement) => {
    let names = keptNames.get(replacement);
    if (names === undefined) {
      names = answered?.get(replacementText(replacement));
      if (names === undefined) return undefined;
      keptNames.set(replacement, names);
    }
    return names.get(filename);
  };
  const sanitize: Sanitize = (filename: string, replacement: CharacterReplacement) => {
    if (!isCurrent()) return Promise.reject(STALE_RUN);
    const given = known(filename, replacement);
    if (given !== undefined) return Promise.resolve(given);
    const set = replacementText(replacement);
    const key = `${filename}\u0000${set}`;
    let answer = sanitized.get(key);
    if (!answer) {
      answer = base.sanitize(filename, replacement);
      sanitized.set(key, answer);
      if (answered) {
        answer.then(
          (text) => {
            if (typeof text !== "string") return;
            if (keptAnswerCount(answered) >= SANITIZED_ANSWERS_CAP) answered.clear();
            let names = answered.get(set);
            if (!names) answered.set(set, (names = new Map()));
            names.set(filename, text);
          },
          () => {},
        );
      }
    }
    return answer;
  };
  sanitize.known = known;
  return {
    sanitize,
    movieDestinations(request) {
      return new Promise<MovieDestination[]>((resolve, reject) => {
        if (waiting.length === 0) queueMicrotask(sendWaiting);
        waiting.push({ request, resolve, reject });
      });
    },
  };
}

/**
 * Lists of items known to name each file once, with the library folder their paths were read
 * against: which items share a file does not depend on the settings, so an edit does not look again.
 */
const singleFileLists = new WeakMap<readonly PreviewItem[], string | null>();

/** `oneRowPerFile` of the rows named from the items, one for each, in their order. */
function oneRowPerFileOf(items: readonly PreviewItem[], named: PreviewRow[], folder: string | null): PreviewRow[] {
  if (singleFileLists.has(items) && singleFileLists.get(items) === folder) return named;
  const rows = oneRowPerFile(named);
  if (rows.length === named.length) singleFileLists.set(items, folder);
  return rows;
}

/** A copy of a named row that pairing and checking may change without touching the row. */
const rowCopy = (row: PreviewRow): PreviewRow => ({ ...row, flags: [...row.flags] });

/** One item named; the item is copied first, so manual fixes never pile up on the loaded items. */
export function nameItem(loaded: PreviewItem, context: RowContext, bridge: NamingBridge): Eventually<PreviewRow> {
  const { settings, libraryFolder, libraryRoots } = context;
  const item = { ...loaded } as PreviewItem;
  if (item.type === "movie") {
    const proposal = proposeMovieName(item, settings.templates?.movie, firstCollectionOf(item), settings, libraryFolder, libraryRoots, bridge);
    return proposal.then((row) => withMetadata(row, item));
  }
  return andThen(nameOtherItem(item, context, bridge), (row) => withMetadata(row, item));
}

/**
 * An episode or a track named: nothing waits for the native side but the sanitiser. An episode's
 * file holds the run of episodes the list names for it, when it names more than one.
 */
function nameOtherItem(
  item: EpisodePreviewItem | MusicPreviewItem,
  { settings, libraryFolder, libraryRoots }: RowContext,
  bridge: NamingBridge,
  runs: ReadonlyMap<string, EpisodeRun> = NO_RUNS,
) {
  if (item.type === "episode") {
    const seasonFolders = settings.tv?.seasonFolders === true;
    return proposeEpisodeName(item, settings.templates?.episode, seasonFolders, settings, libraryFolder, libraryRoots, bridge, runs.get(item.file));
  }
  return proposeTrackName(item, settings.templates?.music, settings, libraryFolder, libraryRoots, bridge);
}

const NO_RUNS: ReadonlyMap<string, EpisodeRun> = new Map();

/** The runs of episodes the server lists per file, read once per list of items: an edit does not look again. */
const listedRuns = keptPerObject(episodeRunsListed);

/** The rating keys that have a manual fix, kept per list of fixes. */
const fixedKeys = keptPerObject((fixes: readonly ManualFix[]): ReadonlySet<string> => new Set(fixes.map((fix) => fix.ratingKey)));
const NO_FIXES: readonly ManualFix[] = [];
const fixedRatingKeys = (settings: UiSettings) => fixedKeys(settings.manualFixes ?? NO_FIXES);

/** The proposal, made just now and so its own, becomes the row of its item. */
function withMetadata(row: ProposalRow, item: PreviewItem): PreviewRow {
  (row as PreviewRow).metadata = item;
  return row as PreviewRow;
}

/**
 * Items named together, each as `nameItem` names it, the movies' folders asked of the native side
 * in one request; the rows in the items' order. At once when nothing needs the native side.
 * `runs` holds the runs of episodes the whole list names per file.
 */
export function nameSlice(
  loaded: readonly PreviewItem[],
  context: RowContext,
  bridge: NamingBridge,
  runs: ReadonlyMap<string, EpisodeRun> = listedRuns(loaded),
): Eventually<PreviewRow[]> {
  const { settings, libraryFolder, libraryRoots } = context;
  const rows: Eventually<PreviewRow>[] = [];
  const drafts: { at: number; draft: MovieDraft }[] = [];
  const fixed = fixedRatingKeys(settings);
  for (const source of loaded) {
    // Only an item a manual fix is written onto is copied: the loaded items never change.
    const item = fixed.has(source.ratingKey) ? ({ ...source } as PreviewItem) : source;
    if (item.type === "movie") {
      drafts.push({ at: rows.length, draft: draftMovieName(item, settings.templates?.movie, firstCollectionOf(item), settings) });
      rows.push(undefined as unknown as PreviewRow);
    } else {
      rows.push(andThen(nameOtherItem(item, context, bridge, runs), (row) => withMetadata(row, item)));
    }
  }
  if (drafts.length === 0) return allOf(rows);
  const request = { settings, library_roots: [...(libraryRoots ?? [])], items: drafts.map(({ draft }) => destinationItemOf(draft)) };
  const answered = bridge.movieDestinations(request).then(
    (answer): unknown => answer,
    (error) => {
      // A replaced run's rows are thrown away: nothing to say of them.
      if (error !== STALE_RUN) console.error(DESTINATION_FAILED, error);
      return undefined;
    },
  );
  return answered.then((answer) => {
    drafts.forEach(({ at, draft }, i) => {
      const destination = destinationOf(answer, i, drafts.length, draft.item.ratingKey);
      const row = finishMovieName(draft, destination, settings, libraryFolder, libraryRoots, bridge.sanitize);
      rows[at] = andThen(row, (own) => withMetadata(own, draft.item));
    });
    return allOf(rows);
  });
}

/**
 * What the subtitle preview found on disk for one set of files, as the rows read it: each
 * subtitle's path and operation, in the answer's order, and the files not there.
 */
export interface PreviewFindings {
  subtitles: { original_path: string; operation_type: string }[];
  missing: string[];
}

/**
 * The last findings of a screen, kept for its next recomputation with what they were found for:
 * the library, the server and the folders (`place`) and the files (`scope`).
 */
export type KeptFindings = {
  current: {
    place: string;
    scope: readonly string[];
    findings: PreviewFindings;
    /** The video that owns each subtitle found, once read, with the items it was read for. */
    owners?: { items: readonly PreviewItem[]; list: SubtitleOwner[] };
  } | null;
};

/** What a recomputation may be given besides its items. */
export interface NamingOptions {
  /** Sanitiser answers kept between recomputations. */
  answered?: SanitizedAnswers;
  /** Called once with the first page's rows as soon as they are named (not yet paired or checked). */
  onFirstRows?: (rows: PreviewRow[]) => void;
  /** The screen's last findings: read when they are for the same files, replaced by the new ones. */
  kept?: KeptFindings;
  /**
   * Called once with every row, named, paired with the kept findings and checked, when there are
   * findings for the same files: the rows then show before the fresh preview has answered. The
   * recomputation's own rows follow once it has; they are these same rows when the disk gave the
   * same findings.
   */
  onNamedRows?: (rows: PreviewRow[]) => void;
}

/**
 * Names the items a slice at a time (the first page's items alone first), each slice started at
 * once so its destination requests share one native call, the page's thread given back between
 * slices; the rows keep the items' order. Null when a newer run replaced this one before it ended.
 */
export async function nameItems(
  items: readonly PreviewItem[],
  context: RowContext,
  isCurrent: () => boolean = () => true,
  base: NamingBridge = nativeNamingBridge,
  options: NamingOptions = {},
): Promise<PreviewRow[] | null> {
  const bridge = sharedNamingBridge(base, isCurrent, options.answered);
  const slices: Eventually<PreviewRow[]>[] = [];
  const runs = listedRuns(items);
  const firstSlice = options.onFirstRows ? FIRST_ROWS : NAMING_SLICE;
  for (let start = 0; start < items.length; ) {
    if (start > 0) {
      await nextTask();
      if (!isCurrent()) return null;
    }
    const end = Math.min(items.length, start === 0 ? firstSlice : start + NAMING_SLICE);
    slices.push(nameSlice(items.slice(start, end), context, bridge, runs));
    if (start === 0 && options.onFirstRows) {
      // The first page's native calls go out before any of the rest, so nothing queues ahead of them.
      const first = await slices[0];
      if (!isCurrent()) return null;
      // Copies: the rows themselves are paired and checked later, after the screen has these.
      options.onFirstRows(oneRowPerFile(first).map(rowCopy));
    }
    start = end;
  }
  const rows = (await Promise.all(slices)).flat();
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

/** The files the subtitle preview is asked about: each row's file (every part of a movie in parts). */
const scopeOfRows = (rows: readonly ProposalRow[]): string[] =>
  rows.flatMap((row) => (row.parts ? row.parts.map((part) => part.filePath) : [row.filePath]));

/** The findings of a preview's answer; null for an answer without the list of subtitles. */
function findingsOf(answer: Partial<PreviewResult> | null | undefined): PreviewFindings | null {
  const operations = answer?.subtitle_operations;
  if (!Array.isArray(operations)) return null;
  return {
    subtitles: operations.map((op) => ({ original_path: op?.original_path, operation_type: op?.operation_type })),
    missing: Array.isArray(answer?.missing_files) ? [...answer.missing_files] : [],
  };
}

const sameFindings = (a: PreviewFindings, b: PreviewFindings) =>
  a.subtitles.length === b.subtitles.length &&
  a.subtitles.every((op, i) => op.original_path === b.subtitles[i].original_path && op.operation_type === b.subtitles[i].operation_type) &&
  sameTexts(a.missing, b.missing);

const pairingOf = (context: RowContext) => ({ libraryFolder: context.libraryFolder, libraryRoots: context.libraryRoots });

/** The rows paired with what the preview found, the rows of missing files marked. */
function pairWithFindings<R extends PreviewRow>(rows: R[], findings: PreviewFindings, context: RowContext): R[] {
  pairSubtitleOperations(rows, { subtitle_operations: findings.subtitles as PreviewResult["subtitle_operations"] }, pairingOf(context));
  return markMissingFiles(rows, findings.missing);
}

/**
 * The rows as the subtitles' owners and the missing files pair them, the named rows left as they
 * are: a row that gains subtitles or is not on disk is a copy, the others are the rows themselves.
 */
function pairedCopy(rows: PreviewRow[], owners: readonly SubtitleOwner[], missing: readonly string[]): PreviewRow[] {
  const shown = rows.slice();
  for (const [index, list] of pairedOperationsOf(rows, owners)) shown[index] = Object.assign(rowCopy(rows[index]), { subtitleOperations: list });
  if (missing.length > 0) {
    const gone = new Set(missing);
    shown.forEach((row, i) => {
      if (row === rows[i] && gone.has(row.filePath)) shown[i] = rowCopy(row);
    });
    markMissingFiles(shown, missing);
  }
  return shown;
}

/**
 * A whole recomputation: the rows of the items (one row per file: an episode file the server
 * lists once per episode gives one), then one subtitle preview for all their files in row order,
 * paired with the rows (a failed preview leaves the rows without subtitles), the rows whose file
 * is not on disk marked, then the duplicate-target check. No item, no native call. Null when a
 * newer run replaced this one.
 *
 * Which subtitles lie beside the files, and which files are gone, does not depend on the names:
 * given the screen's last findings for the same files, a settings edit shows its rows paired with
 * them as soon as they are named, and the fresh preview, asked all the same, then confirms them or
 * gives the rows it found.
 */
export async function computeRows(
  items: readonly PreviewItem[],
  context: RowContext,
  isCurrent: () => boolean = () => true,
  base: NamingBridge = nativeNamingBridge,
  options: NamingOptions = {},
): Promise<PreviewRow[] | null> {
  if (items.length === 0) return [];
  const named = await nameItems(items, context, isCurrent, base, options);
  if (named === null) return null;
  const rows = oneRowPerFileOf(items, named, context.libraryFolder);
  const scope = scopeOfRows(rows);
  const place = JSON.stringify([context.libraryKey, context.serverId, context.libraryFolder, context.libraryRoots]);
  const last = options.kept?.current;
  const kept = last && last.place === place && sameTexts(last.scope, scope) ? last.findings : null;
  let shown: PreviewRow[] | null = null;
  if (last && kept && options.onNamedRows) {
    // Which video owns each subtitle does not depend on the names either: read once for the items.
    const owners = last.owners?.items === items ? last.owners.list : subtitleOwners(rows, kept.subtitles as RenameOperation[], pairingOf(context));
    last.owners = { items, list: owners };
    // Each in a task of its own, as below: no frame waits for both.
    shown = pairedCopy(rows, owners, kept.missing);
    await nextTask();
    if (!isCurrent()) return null;
    shown = withDuplicateTargetsMarked(shown);
    options.onNamedRows(shown);
  }
  // The rows shown share the named rows they did not change: rows for other findings are copies.
  const ownRows = () => (shown ? rows.map(rowCopy) : rows);
  let own = rows;
  let findings: PreviewFindings | null = null;
  try {
    const answer = await invoke("preview_video_renames", {
      request: { library_id: context.libraryKey, scope, settings: context.settings, server_id: context.serverId },
    });
    findings = findingsOf(answer);
    const same = kept !== null && findings !== null && sameFindings(kept, findings);
    if (options.kept) options.kept.current = same ? last! : findings ? { place, scope, findings } : null;
    if (shown && same) return isCurrent() ? shown : null;
    own = ownRows();
    // In the window, the task that brings a large library's answer has already held the thread a
    // while (its text received and read): the pairing, and then the duplicate check, each get a task
    // of their own, so no frame waits for all three.
    await nextTask();
    if (!isCurrent()) return null;
    if (findings) pairWithFindings(own, findings, context);
    else markMissingFiles(own, answer?.missing_files);
  } catch (error) {
    own = ownRows();
    if (options.kept) options.kept.current = null;
    if (!isCurrent()) return null;
    console.error("[Preview] Subtitle preview failed; rows keep no subtitle operations:", error);
  }
  await nextTask();
  if (!isCurrent()) return null;
  return markDuplicateTargets(own);
}
