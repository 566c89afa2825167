// The shows of a TV library, a server page at a time, each marked unmapped when its first episode
// lies outside the library's folders; a quick search, client pages, and the way on to the preview.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type LibrarySection, type StoredPathMapping } from "../base/bridge";
import { useSettings } from "../base/settingsStore";
import { BackButton, badgeTones, errorText, HomeButton, ScreenHeader, SettingsButton, ThemeButton, useWindowTitle } from "../kit/chrome";
import { CloseIcon, RefreshIcon, SearchIcon, WarningIcon } from "../kit/icons";
import type { ServerChoice } from "./HomeScreen";
import { storedPathMappings } from "./PathMappingModal";
import { currentPlexToken } from "../base/plexToken";
import { refreshShowMappingCache, serverIdOf } from "./showMappingCache";
import {
  appendNew,
  buildShowItems,
  creatorsLine,
  filterShows,
  isUsableServerId,
  pageCountOf,
  pageOf,
  scrollKeyOf,
  searchAppends,
  searchKeyOf,
  showsOfAnswer,
  type ShowListItem,
} from "./showList";

export type { ShowListItem } from "./showList";

const SEARCH_DELAY_MS = 350;
const SCROLL_DELAY_MS = 150;

function readSearch(key: string): string {
  try {
    return sessionStorage.getItem(key) ?? "";
  } catch (failure) {
    console.warn("Failed to load persisted search query:", failure);
    return "";
  }
}

function writeSearch(key: string, value: string): void {
  try {
    if (value === "") sessionStorage.removeItem(key);
    else sessionStorage.setItem(key, value);
  } catch (failure) {
    console.warn("Failed to persist search query:", failure);
  }
}

interface Stored {
  mappings: StoredPathMapping[];
  serverId: string;
}

export function ShowSelection({
  server,
  library,
  onBack,
  onSelectShow,
}: {
  server: ServerChoice;
  library: LibrarySection;
  onBack: () => void;
  onSelectShow: (show: ShowListItem) => void;
}) {
  useWindowTitle("Shows");
  const { settings } = useSettings();
  const searchKey = searchKeyOf(server.address, library.key);
  const scrollKey = scrollKeyOf(server.address, library.key);

  const [loading, setLoading] = useState(false);
  const [building, setBuilding] = useState(false);
  const [initialized, setInitialized] = useState(false);
  const [error, setError] = useState("");
  const [shows, setShows] = useState<ShowListItem[]>([]);
  const [search, setSearch] = useState(() => readSearch(searchKey));
  const [page, setPage] = useState(1);
  const [exhausted, setExhausted] = useState(false);
  const [stored, setStored] = useState<Stored | null>(null);

  // What a load reads when it runs, not when it was made.
  const live = useRef({ shows, search, stored, exhausted, size: settings.general.pagination.defaultShowLimit });
  live.current = { shows, search, stored, exhausted, size: settings.general.pagination.defaultShowLimit };
  const paging = useRef({ start: 0, size: live.current.size, exhausted: false });
  const underWay = useRef(0);
  // Each load from the start opens a new round; a load of an older round changes nothing when it ends.
  const round = useRef(0);
  const mounted = useRef(true);

  const load = useCallback(
    async (fromStart: boolean) => {
      const known = live.current.stored;
      if (!known || !isUsableServerId(known.serverId)) return;
      if (fromStart) round.current += 1;
      const mine = round.current;
      const current = () => mounted.current && mine === round.current;
      underWay.current += 1;
      setLoading(true);
      setError("");
      const token = currentPlexToken();
      if (fromStart) paging.current = { start: 0, size: live.current.size, exhausted: false };
      const { start, size } = paging.current;
      const query = live.current.search.trim();
      try {
        const answer = await invoke("fetch_tv_shows", {
          server: server.address,
          libraryKey: library.key,
          token,
          start,
          size,
          query: query === "" ? null : query,
        });
        const found = showsOfAnswer(answer);
        if (found.length === 0) {
          if (current()) {
            if (fromStart) setShows([]);
            paging.current.exhausted = true;
            setExhausted(true);
            setInitialized(true);
          }
        } else {
          const cache = await refreshShowMappingCache({
            serverId: known.serverId,
            library,
            mappings: known.mappings,
            shows: found,
            serverAddress: server.address,
            onRebuild: () => {
              if (!current()) return;
              setShows([]);
              setBuilding(true);
            },
            onBuilding: (now) => current() && setBuilding(now),
          });
          const items = await buildShowItems(found, cache, server.address);
          if (current()) {
            console.log("[ShowSelection] Setting shows in UI:", items.length, "shows");
            setShows((listed) => (fromStart ? appendNew([], items) : appendNew(listed, items)));
            const done = items.length === 0 || items.length < size;
            paging.current.exhausted = done;
            setExhausted(done);
            setInitialized(true);
            setBuilding(false);
          }
        }
      } catch (failure) {
        console.error("[ShowSelection] Load function failed:", failure);
        if (current()) {
          setError(errorText(failure));
          setInitialized(true);
        }
      } finally {
        console.log("[ShowSelection] Load function completed");
        underWay.current -= 1;
        if (underWay.current === 0 && mounted.current) setLoading(false);
      }
    },
    [server.address, library],
  );

  // The stored mappings and the server id, then the first load.
  useEffect(() => {
    mounted.current = true;
    let alive = true;
    invoke("get_settings").then(
      (document) => {
        if (!alive) return;
        const known = { mappings: storedPathMappings(document as { pathMappings?: unknown }), serverId: serverIdOf(server) };
        live.current.stored = known;
        setStored(known);
        void load(true);
      },
      (failure: unknown) => {
        if (!alive) return;
        setError(`Failed to load path mappings: ${errorText(failure)}`);
        setStored({ mappings: [], serverId: "" });
      },
    );
    return () => {
      alive = false;
      mounted.current = false;
    };
    // The screen mounts afresh for every server and library.
  }, []);

  // The search reload, 350 ms after the user's last change; leaving the screen drops it.
  const pendingSearch = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (pendingSearch.current) clearTimeout(pendingSearch.current);
    },
    [],
  );
  const changeSearch = (value: string) => {
    setSearch(value);
    live.current.search = value;
    setPage(1);
    writeSearch(searchKey, value);
    if (pendingSearch.current) clearTimeout(pendingSearch.current);
    pendingSearch.current = setTimeout(() => {
      pendingSearch.current = null;
      const { shows: listed, search: text } = live.current;
      if (searchAppends(text, listed, paging.current.exhausted)) {
        // The server's matches are searched from its first show, not from the current page.
        paging.current.start = 0;
        void load(false);
      } else {
        void load(true);
      }
    }, SEARCH_DELAY_MS);
  };

  const loadMore = () => {
    if (paging.current.exhausted || !live.current.stored || !isUsableServerId(live.current.stored.serverId)) return;
    paging.current.start += paging.current.size;
    void load(false);
  };

  // The scroll position: written 150 ms after the last scroll, restored once shows are listed.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onScroll = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        try {
          sessionStorage.setItem(scrollKey, String(window.scrollY));
        } catch (failure) {
          console.warn("Failed to persist scroll position:", failure);
        }
      }, SCROLL_DELAY_MS);
    };
    window.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      window.removeEventListener("scroll", onScroll);
      if (timer) clearTimeout(timer);
    };
  }, [scrollKey]);

  useEffect(() => {
    if (shows.length === 0) return;
    try {
      const value = sessionStorage.getItem(scrollKey);
      if (value !== null) window.scrollTo(0, Number.parseInt(value, 10));
    } catch (failure) {
      console.warn("Failed to restore scroll position:", failure);
    }
  }, [shows.length, scrollKey]);

  const filtered = filterShows(shows, search);
  const pages = pageCountOf(filtered.length);
  useEffect(() => {
    if (page > pages) setPage(pages);
  }, [page, pages]);
  const shownPage = Math.min(page, pages);
  const busy = loading || building;

  const choose = (show: ShowListItem) => onSelectShow(show);

  return (
    <div className="min-h-full">
      <ScreenHeader title="Shows">
        <BackButton onBack={onBack} />
        <HomeButton />
        <SettingsButton />
        <ThemeButton />
      </ScreenHeader>
      <main className="mx-auto flex max-w-5xl flex-col gap-4 px-6 py-8">
        <h1 className="text-center text-2xl font-semibold text-neutral-100">Select TV Show</h1>
        <div className="flex flex-wrap items-center justify-between gap-3">
          <p className="text-sm text-neutral-300">{`Library: ${library.title} — Server: ${server.name}`}</p>
          <div className="flex items-center gap-2">
            <div className="relative w-[300px]">
              <SearchIcon className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-neutral-400" />
              <input
                type="text"
                value={search}
                onChange={(event) => changeSearch(event.target.value)}
                placeholder="Quick search…"
                aria-label="Quick search"
                className="w-full rounded-md border border-neutral-700 bg-neutral-800 py-1.5 pl-8 pr-8 text-sm text-neutral-100 placeholder:text-neutral-500 focus:border-cyan-500 focus:outline-none"
              />
              {search !== "" && (
                <button
                  type="button"
                  aria-label="Clear search"
                  onClick={() => changeSearch("")}
                  className="absolute right-2 top-1/2 -translate-y-1/2 text-neutral-400 hover:text-neutral-100"
                >
                  <CloseIcon className="h-4 w-4" />
                </button>
              )}
            </div>
            <button
              type="button"
              onClick={() => void load(true)}
              className="inline-flex items-center gap-2 rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 text-sm text-neutral-100 hover:border-cyan-500"
            >
              <RefreshIcon className="h-4 w-4" />
              Refresh
            </button>
          </div>
        </div>
        {error !== "" && (
          <p role="alert" className="text-center text-sm text-red-500">
            Error: {error}
          </p>
        )}
        <section aria-label="Shows" className="flex flex-col gap-4 rounded-lg border border-neutral-700 bg-neutral-900 p-5">
          {busy && (
            <div role="status" className="flex items-center justify-center gap-2 text-sm text-neutral-400">
              <span className="h-4 w-4 animate-spin rounded-full border-2 border-neutral-600 border-t-cyan-500" aria-hidden="true" />
              {building ? "Building cache…" : "Loading shows…"}
            </div>
          )}
          {filtered.length === 0 && initialized && !busy && error === "" && (
            <p className="text-center text-sm text-neutral-400">{shows.length === 0 ? "No shows found." : "No shows match your search."}</p>
          )}
          {filtered.length > 0 && (
            <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
              {pageOf(filtered, shownPage).map((show) => (
                <ShowCard key={show.ratingKey} show={show} onChoose={choose} />
              ))}
            </div>
          )}
          {shows.length > 0 && (
            <div className="flex justify-center">
              <button
                type="button"
                disabled={exhausted}
                onClick={loadMore}
                className="rounded-md border border-neutral-700 bg-neutral-800 px-4 py-1.5 text-sm text-neutral-100 hover:border-cyan-500 disabled:cursor-not-allowed disabled:opacity-40"
              >
                Load more
              </button>
            </div>
          )}
          {filtered.length > 0 && (
            <nav aria-label="Pages" className="flex items-center justify-center gap-3 text-sm text-neutral-300">
              <button
                type="button"
                disabled={shownPage <= 1}
                onClick={() => setPage((p) => Math.max(1, p - 1))}
                className="rounded-md border border-neutral-700 px-3 py-1 hover:border-cyan-500 disabled:cursor-not-allowed disabled:opacity-40"
              >
                Prev
              </button>
              <span>{`Page ${shownPage} / ${pages}`}</span>
              <button
                type="button"
                disabled={shownPage >= pages}
                onClick={() => setPage((p) => Math.min(pages, p + 1))}
                className="rounded-md border border-neutral-700 px-3 py-1 hover:border-cyan-500 disabled:cursor-not-allowed disabled:opacity-40"
              >
                Next
              </button>
            </nav>
          )}
        </section>
      </main>
    </div>
  );
}

function ShowCard({ show, onChoose }: { show: ShowListItem; onChoose: (show: ShowListItem) => void }) {
  const source = show.cachedPosterUrl ?? show.posterUrl;
  const [failed, setFailed] = useState(false);
  const creators = creatorsLine(show.creators);
  return (
    <div
      data-testid="show-card"
      data-unmapped={show.isMapped ? undefined : "true"}
      className={`flex gap-3 rounded-lg border p-3 ${show.isMapped ? "border-neutral-700 bg-neutral-800/40" : "border-red-500/70 bg-red-500/10"}`}
    >
      <div className="flex h-24 w-16 shrink-0 items-center justify-center overflow-hidden rounded bg-neutral-800 text-xs text-neutral-500">
        {source && !failed ? (
          <img
            src={source}
            alt={`${show.title} poster`}
            className="h-full w-full cursor-pointer object-cover"
            onClick={() => onChoose(show)}
            onError={() => setFailed(true)}
          />
        ) : (
          <button type="button" className="h-full w-full" onClick={() => onChoose(show)}>
            Poster
          </button>
        )}
      </div>
      <div className="flex min-w-0 flex-col gap-1">
        <div className="flex min-w-0 items-center gap-2">
          <button
            type="button"
            onClick={() => onChoose(show)}
            className="truncate text-left font-medium text-neutral-100 hover:text-cyan-500"
          >
            {show.title}
          </button>
          {!show.isMapped && (
            <span className={`inline-flex shrink-0 items-center gap-1 ${badgeTones.red}`}>
              <WarningIcon className="h-3.5 w-3.5" />
              Unmapped
            </span>
          )}
        </div>
        {(show.genre || show.yearsRunning) && (
          <div className="flex items-center gap-2 text-xs text-neutral-400">
            {show.genre && <span className="rounded bg-neutral-700/60 px-1.5 py-0.5 text-neutral-200">{show.genre}</span>}
            {show.yearsRunning && <span>{`(${show.yearsRunning})`}</span>}
          </div>
        )}
        {show.studio && (
          <div>
            <span className="rounded bg-blue-500/15 px-1.5 py-0.5 text-xs text-blue-500">{show.studio}</span>
          </div>
        )}
        {creators && <p className="truncate text-xs text-neutral-400">{creators}</p>}
      </div>
    </div>
  );
}
