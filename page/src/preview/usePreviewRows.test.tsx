// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LibrarySection, MovieDestinationRequest, PreviewRenamesRequest } from "../base/bridge";
import { SettingsProvider, STORAGE_KEY, useSettings } from "../base/settingsStore";
import { installFakeBridge, type Answer } from "../test/fakeBridge";
import { fakeMovieDestinations } from "../test/fakeNamingBridge";
import { fakeSanitize } from "../test/fakeSanitize";
import { setCurrentPlexToken } from "../base/plexToken";
import { FIRST_PART } from "./items";
import { NAMING_SLICE } from "./rows";
import { NO_SHOW_MESSAGE, usePreviewRows } from "./usePreviewRows";

const server = { name: "Attic NAS", address: "http://127.0.0.1:32400", machineIdentifier: "m-1" };
const movies: LibrarySection = { key: "1", type: "movie", title: "Movies", roots: ["/data/movies"] };

type Args = Record<string, unknown> | undefined;
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const element = (i: number, extra: Record<string, unknown> = {}) => ({
  ratingKey: `r${i}`,
  title: `Film ${i}`,
  year: 2000,
  Media: [{ Part: [{ file: `/data/movies/Film ${i}/Film.${i}.mkv` }] }],
  ...extra,
});
/** A library of `count` movies; the listed positions have no file. Pages by start and size. */
function libraryOf(count: number, fileless: number[] = []) {
  const all = Array.from({ length: count }, (_, i) => (fileless.includes(i) ? { ratingKey: `r${i}`, title: "No file" } : element(i)));
  return (args: Args) => {
    const start = Number(args?.start);
    return { MediaContainer: { Metadata: all.slice(start, start + Number(args?.size)) } };
  };
}

/** The native side: naming commands, and one subtitle for every video the preview lists. */
function nativeSide(answers: Record<string, Answer> = {}) {
  return installFakeBridge({
    get_settings: { pathMappings: [{ server_id: "m-1", plex_root: "/data/movies", local_root: "/mnt/movies" }] },
    save_settings: null,
    sanitize_filename_cmd: (args: Args) => fakeSanitize(String(args?.filename), args?.settings as never),
    compute_movie_destinations: (args: Args) => fakeMovieDestinations(args?.request as MovieDestinationRequest),
    preview_video_renames: (args: Args) => ({
      video_operations: [],
      subtitle_operations: (args?.request as PreviewRenamesRequest).scope.map((path) => ({
        operation_type: "rename",
        original_path: path.replace(/\.mkv$/, ".en.srt"),
        new_path: "x",
        backup_path: null,
        operation_id: `subtitle_${path}`,
      })),
      warnings: [],
      blocking_errors: [],
        missing_files: [],
    }),
    fetch_library_content: libraryOf(5),
    ...answers,
  });
}

/** A subtitle preview that finds nothing and, after `lateNext()`, answers its next call late. */
function previewLateOnce(ms: number) {
  let late = false;
  return {
    lateNext: () => {
      late = true;
    },
    answer: async () => {
      if (late) {
        late = false;
        await wait(ms);
      }
      return { video_operations: [], subtitle_operations: [], warnings: [], blocking_errors: [], missing_files: [] };
    },
  };
}

function open(library: LibrarySection = movies) {
  const wrapper = ({ children }: { children: ReactNode }) => <SettingsProvider>{children}</SettingsProvider>;
  return renderHook(() => ({ preview: usePreviewRows(server, library), store: useSettings() }), { wrapper });
}

type Hook = ReturnType<typeof open>;
const setTemplate = (hook: Hook, template: string) =>
  act(() => {
    const { settings, updateSettings } = hook.result.current.store;
    updateSettings({ ...settings, templates: { ...settings.templates, movie: template } });
  });
const select = (hook: Hook, ids: string[]) => act(() => hook.result.current.preview.setSelectedIds(new Set(ids)));

beforeEach(() => {
  for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
  setCurrentPlexToken("tok");
});

describe("loading", () => {
  it("movies and music are loaded by the movie limit (asked in parts), episodes 200 at a time; the token is read at each call", async () => {
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ general: { pagination: { defaultMovieLimit: 150, defaultMusicLimit: 7 } } }));
    const fake = nativeSide({ fetch_show_episodes: { MediaContainer: { Metadata: [] } } });
    const movie = open();
    await waitFor(() => expect(movie.result.current.preview.rows).toHaveLength(5));
    setCurrentPlexToken("newer");
    await act(() => movie.result.current.preview.loadMore());
    movie.unmount();

    const music = open({ key: "3", type: "artist", title: "Music", roots: [] });
    await waitFor(() => expect(fake.callsOf("fetch_library_content")).toHaveLength(3));
    music.unmount();

    window.__initialShow = { ratingKey: "s9", title: "Show" };
    const show = open({ key: "2", type: "show", title: "Series", roots: [] });
    await waitFor(() => expect(show.result.current.preview.loading).toBe(false));
    expect(window.__initialShow).toBeUndefined();

    expect(fake.callsOf("fetch_library_content")).toEqual([
      { server: server.address, libraryKey: "1", token: "tok", start: 0, size: FIRST_PART },
      { server: server.address, libraryKey: "1", token: "newer", start: 5, size: FIRST_PART },
      { server: server.address, libraryKey: "3", token: "newer", start: 0, size: FIRST_PART },
    ]);
    expect(fake.callsOf("fetch_show_episodes")).toEqual([
      { server: server.address, showRatingKey: "s9", token: "newer", start: 0, size: 200 },
    ]);
  });

  it.each([
    ["a show library without a show", { key: "2", type: "show", title: "Series", roots: [] }, NO_SHOW_MESSAGE],
    ["a photo library", { key: "4", type: "photo", title: "Photos", roots: [] }, "Unsupported library type: photo"],
  ])("%s: its message, no rows and no server call", async (_, library, message) => {
    const fake = nativeSide();
    const hook = open(library);
    await waitFor(() => expect(hook.result.current.preview.error).toBe(message));
    expect(hook.result.current.preview.rows).toEqual([]);
    expect(fake.calls.map((call) => call.name).filter((name) => name.startsWith("fetch_") || name === "preview_video_renames")).toEqual([]);
  });

  it("the library folder comes from this server's mapping of an equal root, and the first rows are named with it", async () => {
    nativeSide({
      // The settings answer late; a relative file is joined onto the folder all the same.
      get_settings: async () => (await wait(300), { pathMappings: [{ server_id: "m-1", plex_root: "/data/movies", local_root: "/mnt/movies" }] }),
      fetch_library_content: { MediaContainer: { Metadata: [{ ratingKey: "rel", title: "Rel", Media: [{ Part: [{ file: "Rel/Rel.mkv" }] }] }] } },
    });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(1));
    expect(hook.result.current.preview.libraryFolder).toBe("/mnt/movies");
    expect(hook.result.current.preview.rows[0].filePath).toBe("/mnt/movies/Rel/Rel.mkv");
  });

  it("a failed load shows its text and keeps the rows", async () => {
    let fail = false;
    nativeSide({ fetch_library_content: (args: Args) => (fail ? Promise.reject("fetch_library_content failed: HTTP 500") : libraryOf(5)(args)) });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(5));
    fail = true;
    act(() => hook.result.current.preview.reload());
    await waitFor(() => expect(hook.result.current.preview.error).toBe("fetch_library_content failed: HTTP 500"));
    expect(hook.result.current.preview.rows).toHaveLength(5);
  });
});

describe("Load more", () => {
  it("starts where the server's page ended; appended rows are named with subtitles, keep the selection and survive a settings change", async () => {
    const fake = nativeSide({ fetch_library_content: libraryOf(260, [3, 50, 199]) });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(197));
    select(hook, ["r0", "r1"]);

    const destinationsBefore = fake.callsOf("compute_movie_destinations").length;
    await act(() => hook.result.current.preview.loadMore());
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(257));
    // The load of 200 in two parts, the first small; "Load more" from where it ended.
    expect(fake.callsOf("fetch_library_content").map((args) => [args?.start, args?.size])).toEqual([
      [0, FIRST_PART],
      [FIRST_PART, 200 - FIRST_PART],
      [200, FIRST_PART],
    ]);
    const appended = hook.result.current.preview.rows.at(-1)!;
    expect(appended.id).toBe("r259");
    expect(appended.subtitleOperations?.[0].proposedPath).toBe("Film 259/Film 259 (2000).en.srt");
    expect([...hook.result.current.preview.selectedIds]).toEqual(["r0", "r1"]);
    // One recomputation of everything: one destinations request per slice, all 257 movies in them.
    const sent = fake.callsOf("compute_movie_destinations").slice(destinationsBefore);
    expect(sent.map((args) => (args?.request as MovieDestinationRequest).items.length)).toEqual([NAMING_SLICE, 257 - NAMING_SLICE]);

    setTemplate(hook, "{title}{ext}");
    expect(hook.result.current.preview.selectedIds.size).toBe(0);
    await waitFor(() => expect(hook.result.current.preview.rows.at(-1)?.proposed).toBe("Film 259/Film 259.mkv"));
    expect(hook.result.current.preview.rows).toHaveLength(257);

    // "Reload" starts again at page one.
    act(() => hook.result.current.preview.reload());
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(197));
    expect(fake.callsOf("fetch_library_content").map((args) => args?.start)).toEqual([0, FIRST_PART, 200, 0, FIRST_PART]);
  });
});

describe("a settings edit", () => {
  it("sends no sanitiser input twice, and its rows equal a recomputation from scratch", async () => {
    const fake = nativeSide({ fetch_library_content: libraryOf(60) });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(60));
    expect(fake.callsOf("sanitize_filename_cmd").length).toBeGreaterThan(0);

    // Names the sanitiser has answered already are not asked again; new ones are asked once. The
    // edit back to the first template asks nothing at all.
    const firstTemplate = hook.result.current.store.settings.templates.movie;
    const firstRows = hook.result.current.preview.rows;
    setTemplate(hook, "{title}{ext}");
    await waitFor(() => expect(hook.result.current.preview.rows[0]?.proposed).toBe("Film 0/Film 0.mkv"));
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));
    const asked = fake.callsOf("sanitize_filename_cmd").length;
    setTemplate(hook, firstTemplate);
    await waitFor(() => expect(hook.result.current.preview.rows[0]?.proposed).toBe(firstRows[0].proposed));
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));
    expect(fake.callsOf("sanitize_filename_cmd")).toHaveLength(asked);
    setTemplate(hook, "{title}{ext}");
    await waitFor(() => expect(hook.result.current.preview.rows[0]?.proposed).toBe("Film 0/Film 0.mkv"));
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));
    const inputs = fake.callsOf("sanitize_filename_cmd").map((args) => JSON.stringify(args));
    expect(new Set(inputs).size).toBe(inputs.length);
    const edited = hook.result.current.preview.rows;
    hook.unmount();

    // The same settings on a fresh screen, nothing kept.
    const fresh = open();
    await waitFor(() => expect(fresh.result.current.preview.rows[0]?.proposed).toBe("Film 0/Film 0.mkv"));
    await waitFor(() => expect(fresh.result.current.preview.previewLoading).toBe(false));
    expect(fresh.result.current.preview.rows).toEqual(edited);
  });
});

describe("a settings edit's rows", () => {
  it("show paired with what the last preview found while the fresh one is asked; Proceed waits for it, and what it found on disk shows", async () => {
    let gate: Promise<void> | null = null;
    let release = () => {};
    let found = 1;
    const fake = nativeSide({
      preview_video_renames: async (args: Args) => {
        if (gate) await gate;
        const scope = (args?.request as PreviewRenamesRequest).scope;
        return {
          video_operations: [],
          subtitle_operations: scope.flatMap((path) =>
            ["en", "de"].slice(0, found).map((language) => ({
              operation_type: "rename",
              original_path: path.replace(/\.mkv$/, `.${language}.srt`),
              new_path: "x",
              backup_path: null,
              operation_id: `subtitle_${language}_${path}`,
            })),
          ),
          warnings: [],
          blocking_errors: [],
          missing_files: [],
        };
      },
    });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(5));
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));

    // A second subtitle appears on disk, and the preview is slow to say so.
    found = 2;
    gate = new Promise<void>((resolve) => (release = resolve));
    setTemplate(hook, "{title}{ext}");
    await waitFor(() => expect(hook.result.current.preview.rows[0]?.proposed).toBe("Film 0/Film 0.mkv"));
    expect(hook.result.current.preview.rows[0].subtitleOperations?.map((op) => op.proposedPath)).toEqual(["Film 0/Film 0.en.srt"]);
    expect(hook.result.current.preview.previewLoading).toBe(true);
    await waitFor(() => expect(fake.callsOf("preview_video_renames")).toHaveLength(2));

    release();
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));
    expect(hook.result.current.preview.rows[0].subtitleOperations?.map((op) => op.proposedPath)).toEqual([
      "Film 0/Film 0.en.srt",
      "Film 0/Film 0.de.srt",
    ]);
  });
});

describe("the first rows", () => {
  it("show before the rest are named; the rest keep the selection made meanwhile", async () => {
    let releasePreview = () => {};
    const held = new Promise<void>((resolve) => {
      releasePreview = resolve;
    });
    const fake = nativeSide({
      fetch_library_content: libraryOf(200),
      preview_video_renames: async () => {
        await held;
        return { video_operations: [], subtitle_operations: [], warnings: [], blocking_errors: [] };
      },
    });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(25));
    expect(hook.result.current.preview.previewLoading).toBe(true);
    expect(hook.result.current.preview.rows.map((row) => row.id)).toEqual(Array.from({ length: 25 }, (_, i) => `r${i}`));
    select(hook, ["r3"]);

    await waitFor(() => expect(fake.callsOf("preview_video_renames")).toHaveLength(1));
    releasePreview();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(200));
    expect(hook.result.current.preview.previewLoading).toBe(false);
    expect([...hook.result.current.preview.selectedIds]).toEqual(["r3"]);
  });
});

describe("a load in parts", () => {
  it("shows the first part's rows while the rest is fetched; the rest keep the selection, Proceed waits; a reload clears it", async () => {
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ general: { pagination: { defaultMovieLimit: 1000 } } }));
    let releaseRest = () => {};
    const rest = new Promise<void>((resolve) => {
      releaseRest = resolve;
    });
    const library = libraryOf(600);
    const fake = nativeSide({
      fetch_library_content: async (args: Args) => {
        if (Number(args?.start) > 0) await rest;
        return library(args);
      },
    });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(FIRST_PART));
    expect(fake.callsOf("fetch_library_content").map((args) => [args?.start, args?.size])).toEqual([
      [0, FIRST_PART],
      [FIRST_PART, 1000 - FIRST_PART],
    ]);
    // The first part is named and checked, but the load is not over: Proceed and Skip Reds wait.
    await waitFor(() => expect(fake.callsOf("preview_video_renames")).toHaveLength(1));
    expect(hook.result.current.preview.previewLoading).toBe(true);
    select(hook, ["r7"]);

    releaseRest();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(600));
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));
    expect([...hook.result.current.preview.selectedIds]).toEqual(["r7"]);
    // Every file of the load is in the subtitle preview that ends it.
    expect((fake.callsOf("preview_video_renames").at(-1)?.request as PreviewRenamesRequest).scope).toHaveLength(600);

    act(() => hook.result.current.preview.reload());
    await waitFor(() => expect(fake.callsOf("fetch_library_content")).toHaveLength(4));
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));
    expect(hook.result.current.preview.rows).toHaveLength(600);
    expect(hook.result.current.preview.selectedIds.size).toBe(0);
  });

  it("a later part that fails leaves the first part's rows with the error; \"Load more\" goes on after them", async () => {
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ general: { pagination: { defaultMovieLimit: 1000 } } }));
    const library = libraryOf(600);
    let failing = true;
    const fake = nativeSide({
      fetch_library_content: (args: Args) =>
        failing && Number(args?.start) > 0 ? Promise.reject("fetch_library_content failed: HTTP 500") : library(args),
    });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.error).toBe("fetch_library_content failed: HTTP 500"));
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));
    expect(hook.result.current.preview.rows).toHaveLength(FIRST_PART);

    failing = false;
    await act(() => hook.result.current.preview.loadMore());
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(600));
    expect(fake.callsOf("fetch_library_content").at(-2)).toMatchObject({ start: FIRST_PART });
    expect(new Set(hook.result.current.preview.rows.map((row) => row.id)).size).toBe(600);
  });
});

describe("the selection", () => {
  it("Load more while the reloaded rows are still being named keeps nothing selected before the reload", async () => {
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ general: { pagination: { defaultMovieLimit: 3 } } }));
    const preview = previewLateOnce(800);
    const fake = nativeSide({ fetch_library_content: libraryOf(5), preview_video_renames: preview.answer });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(3));
    select(hook, ["r0"]);
    preview.lateNext();
    act(() => hook.result.current.preview.reload());
    await waitFor(() => expect(fake.callsOf("preview_video_renames")).toHaveLength(2));
    expect(hook.result.current.preview.loading).toBe(false);
    await act(() => hook.result.current.preview.loadMore());
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(5));
    expect(hook.result.current.preview.selectedIds.size).toBe(0);

    // Whereas Load more after rows that have settled keeps what was chosen since.
    select(hook, ["r4"]);
    await act(() => hook.result.current.preview.loadMore());
    await waitFor(() => expect(fake.callsOf("preview_video_renames")).toHaveLength(4));
    await waitFor(() => expect(hook.result.current.preview.previewLoading).toBe(false));
    expect([...hook.result.current.preview.selectedIds]).toEqual(["r4"]);
  });
});

describe("recomputation after settings changes", () => {
  it("ten quick changes of the template recompute once, with the last template, and clear the selection at once", async () => {
    const fake = nativeSide();
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(5));
    select(hook, ["r1"]);
    const before = fake.callsOf("preview_video_renames").length;
    for (let i = 1; i <= 10; i++) {
      setTemplate(hook, `{title} v${i}{ext}`);
      if (i === 1) expect(hook.result.current.preview.selectedIds.size).toBe(0);
    }
    await waitFor(() => expect(hook.result.current.preview.rows[0].proposed).toBe("Film 0/Film 0 v10.mkv"));
    await wait(400);
    expect(fake.callsOf("preview_video_renames").length - before).toBe(1);
  });

  it("an older recomputation answered last never shows its rows", async () => {
    const preview = previewLateOnce(1000);
    const fake = nativeSide({ preview_video_renames: preview.answer });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(5));
    preview.lateNext();
    setTemplate(hook, "{title} OLD{ext}");
    await waitFor(() => expect(fake.callsOf("preview_video_renames")).toHaveLength(2));
    setTemplate(hook, "{title} NEW{ext}");
    await waitFor(() => expect(hook.result.current.preview.rows[0].proposed).toBe("Film 0/Film 0 NEW.mkv"));
    await wait(1100);
    expect(hook.result.current.preview.rows[0].proposed).toBe("Film 0/Film 0 NEW.mkv");
    expect(hook.result.current.preview.previewLoading).toBe(false);
  });
});

describe("server search", () => {
  const hit = (ratingKey: string, file: string, extra: Record<string, unknown> = {}) => ({
    ratingKey,
    title: ratingKey,
    Media: [{ Part: [{ file }] }],
    ...extra,
  });
  const hubs = {
    MediaContainer: {
      Hub: [
        { sectionId: 9, Metadata: [hit("other-section", "/data/movies/O/O.mkv")] },
        {
          librarySectionID: "1",
          Metadata: [
            hit("found", "/data/movies/Film Found/Found.mkv"),
            hit("r1", "/data/movies/Film 1/Film.1.mkv"),
            hit("internal", "/library/parts/5/file.mkv"),
            hit("query", "/data/movies/a?.mkv"),
            hit("nodot", "/data/movies/NoDot"),
            hit("outside", "/elsewhere/x.mkv"),
          ],
        },
      ],
    },
  };

  it("one search 500 ms after the last key with the trimmed text; only this library's new files join, flagged and unfiltered", async () => {
    const fake = nativeSide({ search_content: hubs });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(5));
    for (const text of ["F", "Fo", "Fou", "Foun", "Found "]) {
      act(() => hook.result.current.preview.setSearchQuery(text));
      await wait(50);
    }
    expect(fake.callsOf("search_content")).toHaveLength(0);
    await waitFor(() => expect(hook.result.current.preview.displayRows.map((row) => row.id)).toEqual(["found"]));
    expect(fake.callsOf("search_content")).toEqual([{ server: server.address, query: "Found", sectionId: 1, limit: 50, token: "tok" }]);
    const [found] = hook.result.current.preview.displayRows;
    expect(found.flags).toContain("remote-search");
    expect(found.subtitleOperations).toBeUndefined();

    // The local filter looks for the text with its blank ("found " is in no path); the hits pass
    // neither the text nor the status filter.
    act(() => hook.result.current.preview.setStatusFilter("error"));
    expect(hook.result.current.preview.displayRows.map((row) => row.id)).toEqual(["found"]);
    act(() => hook.result.current.preview.setSearchQuery("Film 1"));
    act(() => hook.result.current.preview.setStatusFilter("all"));
    await waitFor(() => expect(hook.result.current.preview.displayRows.map((row) => row.id)).toEqual(["r1", "found"]));
  });

  it("a hit aimed at a loaded row's path makes both red while it is listed", async () => {
    // A second file of "Film 1" beside the loaded r1: named like it, "Film 1/Film 1 (2000).mkv".
    const twin = hit("twin", "/data/movies/Film 1/Film.1.copy.mkv", { title: "Film 1", year: 2000 });
    nativeSide({ search_content: { MediaContainer: { Hub: [{ sectionId: 1, Metadata: [twin] }] } } });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(5));
    act(() => hook.result.current.preview.setSearchQuery("Film 1"));
    await waitFor(() => expect(hook.result.current.preview.displayRows.map((row) => row.id)).toEqual(["r1", "twin"]));
    const { displayRows, filteredRows, rows } = hook.result.current.preview;
    expect(displayRows.map((row) => [row.proposed, row.status])).toEqual([
      ["Film 1/Film 1 (2000).mkv", "error"],
      ["Film 1/Film 1 (2000).mkv", "error"],
    ]);
    expect(displayRows[1].flags).toEqual(["remote-search", "duplicate-target"]);
    expect(filteredRows.map((row) => row.status)).toEqual(["error"]);
    expect(rows[1].status).toBe("good");

    act(() => hook.result.current.preview.setSearchQuery(""));
    await waitFor(() => expect(hook.result.current.preview.displayRows).toHaveLength(5));
    expect(hook.result.current.preview.displayRows[1].status).toBe("good");
  });

  it("no search while loading; it runs once the load ends", async () => {
    const fake = nativeSide({ search_content: hubs, fetch_library_content: async (args: Args) => (await wait(1500), libraryOf(5)(args)) });
    const hook = open();
    act(() => hook.result.current.preview.setSearchQuery("Found"));
    await wait(650);
    expect(hook.result.current.preview.loading).toBe(true);
    expect(fake.callsOf("search_content")).toHaveLength(0);
    await waitFor(() => expect(hook.result.current.preview.displayRows.map((row) => row.id)).toEqual(["found"]));
    expect(fake.callsOf("search_content").length).toBeGreaterThanOrEqual(1);
  });

  it("an older search answered last is dropped", async () => {
    const fake = nativeSide({
      search_content: async (args: Args) => {
        if (args?.query === "first") await wait(1500);
        return { MediaContainer: { Hub: [{ sectionId: 1, Metadata: [hit(`hit-${String(args?.query)}`, `/data/movies/${String(args?.query)}.mkv`)] }] } };
      },
    });
    const hook = open();
    await waitFor(() => expect(hook.result.current.preview.rows).toHaveLength(5));
    act(() => hook.result.current.preview.setSearchQuery("first"));
    await waitFor(() => expect(fake.callsOf("search_content")).toHaveLength(1));
    act(() => hook.result.current.preview.setSearchQuery("second"));
    await waitFor(() => expect(hook.result.current.preview.displayRows.map((row) => row.id)).toEqual(["hit-second"]));
    await wait(1600);
    expect(hook.result.current.preview.displayRows.map((row) => row.id)).toEqual(["hit-second"]);
    expect(hook.result.current.preview.searching).toBe(false);
  });
});
