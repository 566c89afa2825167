// The preview's data: the library's items loaded page by page, the rows computed from them (again
// after every settings change, once the settings have been still for a moment), the selection,
// the filters and the server search. The grid, the toolbar and the apply step read it from here.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, type LibrarySection } from "../base/bridge";
import type { PreviewItem } from "../naming/proposal";
import { useSettings } from "../base/settingsStore";
import { errorText } from "../kit/chrome";
import type { ServerChoice } from "../screens/HomeScreen";
import { storedPathMappings } from "../screens/PathMappingModal";
import { currentPlexToken } from "../base/plexToken";
import { serverIdOf } from "../screens/showMappingCache";
import {
  availableSeasonsOf,
  filterRows,
  rowsOnDisplayOf,
  seasonInForce,
  type SeasonChoice,
  type StatusFilter,
} from "./filter";
import {
  elementsOf,
  fetchInParts,
  hitItemsOf,
  itemKindOf,
  itemsOfElements,
  libraryFolderOf,
  nextStartOf,
  sectionIdOf,
} from "./items";
import { computeRows, nameItems, type KeptFindings, type PreviewRow, type RowContext, type SanitizedAnswers } from "./rows";

declare global {
  interface Window {
    /** The items of the last load, for a look from the developer console. */
    __rawItems?: PreviewItem[];
  }
}

/** The show whose episodes are listed: only these two members are read. */
export interface PreviewShow {
  ratingKey: string;
  title: string;
}

export const EPISODE_PAGE_SIZE = 200;
export const SEARCH_LIMIT = 50;
/** The search waits this long after the last keystroke. */
export const SEARCH_SETTLE_MS = 500;
/** A settings change recomputes once the settings have been still this long. */
export const SETTINGS_SETTLE_MS = 300;
export const NO_SHOW_MESSAGE = "Please select a TV show first from the show selection page.";

/** The loaded items and whether the change that brought them keeps the selection ("Load more"). */
interface RawItems {
  items: PreviewItem[];
  keepSelection: boolean;
}

function showOf(value: unknown): PreviewShow | null {
  const show = value as { ratingKey?: unknown; title?: unknown } | null | undefined;
  if (!show || typeof show !== "object" || show.ratingKey === undefined || show.ratingKey === null) return null;
  return { ratingKey: String(show.ratingKey), title: show.title === undefined || show.title === null ? "" : String(show.title) };
}

export function usePreviewRows(server: ServerChoice, library: LibrarySection) {
  const { settings } = useSettings();
  const serverId = serverIdOf(server);
  // The roots as one value while their texts stay the same, however often the library is rebuilt.
  const rootsKey = (library.roots ?? []).join("\u0000");
  const libraryRoots = useMemo(() => (rootsKey === "" ? [] : rootsKey.split("\u0000")), [rootsKey]);
  const movieLimit = settings.general?.pagination?.defaultMovieLimit ?? 200;

  // The show handed over by the show selection, taken once; it stays for the life of the screen.
  const [currentShow] = useState<PreviewShow | null>(() => showOf(window.__initialShow));
  useEffect(() => {
    delete window.__initialShow;
  }, []);

  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [reloadTick, setReloadTick] = useState(0);
  const [raw, setRaw] = useState<RawItems>({ items: [], keepSelection: false });
  const [rows, setRows] = useState<PreviewRow[]>([]);
  const [previewLoading, setPreviewLoading] = useState(false);
  const [selectedIds, setSelectedIds] = useState<ReadonlySet<string>>(() => new Set());
  const [libraryFolder, setLibraryFolder] = useState<string | null>(null);
  const [folderTick, setFolderTick] = useState(0);

  const [searchQuery, setSearchQuery] = useState("");
  const [settledQuery, setSettledQuery] = useState("");
  const [hits, setHits] = useState<PreviewRow[]>([]);
  const [hitsQuery, setHitsQuery] = useState<string | null>(null);
  const [searching, setSearching] = useState(false);
  const [statusFilter, setStatusFilter] = useState<StatusFilter>("all");
  const [chosenSeason, setSelectedSeason] = useState<SeasonChoice>(null);

  // What a run started later must see as it is then, not as it was when the run was set up.
  const latest = useRef({ settings, libraryFolder, raw, loading, nextStart: 0, rowsShown: 0 });
  latest.current.settings = settings;
  latest.current.libraryFolder = libraryFolder;
  latest.current.raw = raw;
  latest.current.loading = loading;

  const contextOf = useCallback(
    (): RowContext => ({
      settings: latest.current.settings,
      libraryType: library.type,
      libraryKey: library.key,
      libraryFolder: latest.current.libraryFolder,
      libraryRoots,
      serverId,
    }),
    [library.type, library.key, libraryRoots, serverId],
  );

  // ---- Library folder -------------------------------------------------------------------------
  // A load waits for the lookup under way, so the first rows are named with the folder known.
  const folderLookup = useRef<Promise<void>>(Promise.resolve());
  useEffect(() => {
    let live = true;
    const found = (folder: string | null) => {
      if (!live) return;
      latest.current.libraryFolder = folder;
      setLibraryFolder(folder);
    };
    folderLookup.current = invoke("get_settings").then(
      (document) => found(libraryFolderOf(storedPathMappings(document), serverId, libraryRoots)),
      () => found(null),
    );
    return () => {
      live = false;
    };
  }, [serverId, libraryRoots, library.key, folderTick]);
  const refreshLibraryFolder = useCallback(() => setFolderTick((n) => n + 1), []);

  // ---- Recomputation --------------------------------------------------------------------------
  const recomputeRun = useRef(0);
  // The sanitiser's answers, kept for the life of the screen: a settings edit sends no name twice.
  const sanitizedAnswers = useRef<SanitizedAnswers>(new Map());
  // What the last subtitle preview found on disk: a settings edit shows its rows paired with it at
  // once, before the fresh preview, asked all the same, confirms it. A load starts without it.
  const keptFindings: KeptFindings = useRef<KeptFindings["current"]>(null);
  // A run that would clear the selection and was replaced before it ended hands the clearing on:
  // "Load more" right after a reload keeps no selection from before the reload.
  const clearingPending = useRef(false);
  const settleTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const recompute = useCallback(
    (source: RawItems) => {
      if (settleTimer.current !== null) clearTimeout(settleTimer.current);
      settleTimer.current = null;
      const run = ++recomputeRun.current;
      const isCurrent = () => recomputeRun.current === run;
      const keepSelection = source.keepSelection && !clearingPending.current;
      clearingPending.current = !keepSelection;
      let selectionCleared = false;
      const replaceRows = (next: PreviewRow[], partial = false) => {
        latest.current.rowsShown = next.length;
        setRows(next);
        if (!keepSelection && !selectionCleared) setSelectedIds(new Set());
        // The rest of the rows, arriving later, keep what was selected among the first ones.
        selectionCleared = true;
        clearingPending.current = false;
        if (!partial) setPreviewLoading(false);
      };
      if (source.items.length === 0) {
        replaceRows([]);
        return;
      }
      setPreviewLoading(true);
      const started = performance.now();
      // With no rows on the screen, the first page shows as soon as it is named.
      const onFirstRows =
        latest.current.rowsShown === 0
          ? (first: PreviewRow[]) => {
              if (!isCurrent()) return;
              performance.measure("kestrova:preview-first-rows", { start: started, detail: { rows: first.length } });
              replaceRows(first, true);
            }
          : undefined;
      // Every row named, paired with the last findings; Proceed still waits for the fresh preview.
      const onNamedRows = (named: PreviewRow[]) => {
        if (!isCurrent()) return;
        performance.measure("kestrova:preview-named", { start: started, detail: { rows: named.length } });
        replaceRows(named, true);
      };
      const options = { answered: sanitizedAnswers.current, onFirstRows, kept: keptFindings, onNamedRows };
      computeRows(source.items, contextOf(), isCurrent, undefined, options).then(
        (computed) => {
          if (computed === null || !isCurrent()) return;
          // For measurements from the developer tools and the browser tests.
          performance.measure("kestrova:preview-recompute", { start: started, detail: { rows: computed.length } });
          replaceRows(computed);
        },
        (failure) => {
          if (!isCurrent()) return;
          console.error("[Preview] Recomputing the rows failed:", failure);
          setPreviewLoading(false);
        },
      );
    },
    [contextOf],
  );

  useEffect(() => {
    recompute(raw);
  }, [raw, recompute]);

  // Any settings change clears the selection at once; the rows follow once the settings are still.
  const firstSettings = useRef(true);
  useEffect(() => {
    if (firstSettings.current) {
      firstSettings.current = false;
      return;
    }
    setSelectedIds(new Set());
    // A run under way names with settings that are no longer in force: it stops now, and the run
    // that brings the new rows clears the selection again, whatever started it.
    recomputeRun.current++;
    clearingPending.current = true;
    if (settleTimer.current !== null) clearTimeout(settleTimer.current);
    settleTimer.current = setTimeout(() => recompute({ items: latest.current.raw.items, keepSelection: false }), SETTINGS_SETTLE_MS);
  }, [settings, recompute]);
  useEffect(
    () => () => {
      if (settleTimer.current !== null) clearTimeout(settleTimer.current);
      recomputeRun.current++;
    },
    [],
  );

  // ---- Load and "Load more" -------------------------------------------------------------------
  const loadRun = useRef(0);
  const fetchPartOf = useCallback(
    (start: number, size: number) =>
      invoke("fetch_library_content", { server: server.address, libraryKey: library.key, token: currentPlexToken(), start, size }),
    [server.address, library.key],
  );
  const fetchPage = useCallback(
    async (start: number) => {
      const token = currentPlexToken();
      if (library.type === "movie" || library.type === "artist") return fetchPartOf(start, movieLimit);
      return invoke("fetch_show_episodes", {
        server: server.address,
        showRatingKey: currentShow!.ratingKey,
        token,
        start,
        size: EPISODE_PAGE_SIZE,
      });
    },
    [library.type, server.address, movieLimit, currentShow, fetchPartOf],
  );
  const itemsOf = useCallback(
    (answer: unknown) => itemsOfElements(elementsOf(answer), itemKindOf(library.type), currentShow?.title || "Unknown Show"),
    [library.type, currentShow],
  );
  // One load of a movie or music library (the user's page size) is asked of the server a part at a
  // time: the first part small, so its rows show while the rest is on its way, and no answer so
  // large that the window holds a whole library's text several times over. Episodes come in
  // pages of their own size already.
  const fetchLoad = useCallback(
    async (start: number, isCurrent: () => boolean, onFirstPart?: (items: PreviewItem[], nextStart: number) => void) => {
      if (library.type !== "movie" && library.type !== "artist") {
        const answer = await fetchPage(start);
        return { items: itemsOf(answer), nextStart: nextStartOf(answer, start) };
      }
      return fetchInParts(start, movieLimit, (at, size) => fetchPartOf(at, size), itemsOf, isCurrent, onFirstPart);
    },
    [library.type, fetchPage, fetchPartOf, movieLimit, itemsOf],
  );

  useEffect(() => {
    const run = ++loadRun.current;
    const isCurrent = () => loadRun.current === run;
    const load = async () => {
      keptFindings.current = null;
      setLoading(true);
      setError(null);
      try {
        const type = library.type;
        if (type !== "movie" && type !== "artist" && type !== "show") {
          setRaw({ items: [], keepSelection: false });
          setError(`Unsupported library type: ${type}`);
          return;
        }
        if (type === "show" && !currentShow) {
          setRaw({ items: [], keepSelection: false });
          setError(NO_SHOW_MESSAGE);
          return;
        }
        // The first part's rows show at once; the whole load follows, keeping the selection made
        // meanwhile, as "Load more" does. Should both arrive in one render, the load still clears
        // the selection from before it. Should a later part fail, the first part's rows stay with
        // the error, and "Load more" goes on after them.
        clearingPending.current = true;
        let firstShown = false;
        const showFirst = (first: PreviewItem[], next: number) => {
          firstShown = true;
          void folderLookup.current.then(() => {
            if (!isCurrent()) return;
            latest.current.nextStart = next;
            setRaw({ items: first, keepSelection: false });
          });
        };
        const { items, nextStart } = await fetchLoad(0, isCurrent, showFirst);
        await folderLookup.current;
        if (!isCurrent()) return;
        window.__rawItems = items;
        latest.current.nextStart = nextStart;
        // Proceed and Skip Reds wait from here until every row of the load is named.
        if (items.length > 0) setPreviewLoading(true);
        setRaw({ items, keepSelection: firstShown });
      } catch (failure) {
        if (isCurrent()) setError(errorText(failure));
      } finally {
        if (isCurrent()) setLoading(false);
      }
    };
    void load();
  }, [fetchLoad, library.type, currentShow, reloadTick]);

  const reload = useCallback(() => setReloadTick((n) => n + 1), []);

  const loadMore = useCallback(async () => {
    if (latest.current.loading) return;
    if (library.type === "show" ? !currentShow : library.type !== "movie" && library.type !== "artist") return;
    const run = loadRun.current;
    const isCurrent = () => loadRun.current === run;
    latest.current.loading = true;
    setLoading(true);
    try {
      const start = latest.current.nextStart;
      const { items, nextStart } = await fetchLoad(start, isCurrent);
      if (!isCurrent()) return;
      latest.current.nextStart = nextStart;
      const joined = [...latest.current.raw.items, ...items];
      window.__rawItems = joined;
      setRaw({ items: joined, keepSelection: true });
    } catch (failure) {
      console.error("[Preview] Load more failed:", failure);
    } finally {
      if (isCurrent()) setLoading(false);
    }
  }, [fetchLoad, library.type, currentShow]);

  // ---- Filters and search ---------------------------------------------------------------------
  useEffect(() => {
    const timer = setTimeout(() => setSettledQuery(searchQuery), SEARCH_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [searchQuery]);

  const availableSeasons = useMemo(() => availableSeasonsOf(rows), [rows]);
  const selectedSeason = seasonInForce(chosenSeason, availableSeasons);
  const locallyFiltered = useMemo(
    () => filterRows(rows, { text: settledQuery, status: statusFilter, libraryType: library.type, roots: libraryRoots, season: selectedSeason }),
    [rows, settledQuery, statusFilter, library.type, libraryRoots, selectedSeason],
  );

  const searchRun = useRef(0);
  const searchText = settledQuery.trim();
  useEffect(() => {
    if (searchText === "") {
      searchRun.current++;
      setHits([]);
      setHitsQuery(null);
      setSearching(false);
      return;
    }
    if (loading) return;
    const run = ++searchRun.current;
    const isCurrent = () => searchRun.current === run;
    setSearching(true);
    const search = async () => {
      let found: PreviewRow[] = [];
      try {
        const answer = await invoke("search_content", {
          server: server.address,
          query: searchText,
          sectionId: sectionIdOf(library.key),
          limit: SEARCH_LIMIT,
          token: currentPlexToken(),
        });
        if (!isCurrent()) return;
        const items = hitItemsOf(answer, { sectionId: sectionIdOf(library.key), libraryType: library.type, roots: libraryRoots });
        const named = await nameItems(items, contextOf(), isCurrent, undefined, { answered: sanitizedAnswers.current });
        if (named === null) return;
        for (const hit of named) hit.flags.push("remote-search");
        found = named;
      } catch (failure) {
        if (!isCurrent()) return;
        console.error("[Preview] Server search failed:", failure);
      }
      setHits(found);
      setHitsQuery(searchText);
      setSearching(false);
    };
    void search();
  }, [searchText, locallyFiltered.length, library.key, library.type, libraryRoots, server.address, loading, contextOf]);

  const onDisplay = useMemo(
    () => rowsOnDisplayOf(locallyFiltered, rows, hits, settledQuery, hitsQuery),
    [locallyFiltered, rows, hits, settledQuery, hitsQuery],
  );
  /** The rows the local filter leaves, red where they share a target with a listed hit. */
  const filteredRows = onDisplay.filtered;
  const displayRows = useMemo(() => [...onDisplay.filtered, ...onDisplay.hits], [onDisplay]);

  return {
    serverId,
    libraryRoots,
    libraryFolder,
    refreshLibraryFolder,
    currentShow,
    settings,
    loading,
    error,
    /** Until every row of the load under way is named and checked (its first part may show before). */
    previewLoading: previewLoading || loading,
    rows,
    filteredRows,
    displayRows,
    hits,
    searching,
    searchQuery,
    setSearchQuery,
    statusFilter,
    setStatusFilter,
    /** The season in force: the chosen one, else the first the rows have; null without seasons. */
    selectedSeason,
    setSelectedSeason,
    availableSeasons,
    selectedIds,
    setSelectedIds,
    reload,
    loadMore,
  };
}

export type PreviewRowsState = ReturnType<typeof usePreviewRows>;
