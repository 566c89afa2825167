import { beforeEach, describe, expect, it, vi } from "vitest";
import type { MovieDestinationRequest, PreviewRenamesRequest } from "../base/bridge";
import { markDuplicateTargets, nativeNamingBridge, type PreviewItem } from "../naming/proposal";
import { installFakeBridge, type Answer } from "../test/fakeBridge";
import { fakeMovieDestinations } from "../test/fakeNamingBridge";
import { fakeSanitize } from "../test/fakeSanitize";
import { settingsWith } from "../test/settings";
import { computeRows, nameItem, type RowContext, type SanitizedAnswers } from "./rows";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

type Args = Record<string, unknown> | undefined;

/** The native naming commands as the page relies on them. */
const namingAnswers = (): Record<string, Answer> => ({
  sanitize_filename_cmd: (args: Args) => fakeSanitize(String(args?.filename), args?.settings as never),
  compute_movie_destinations: (args: Args) => fakeMovieDestinations(args?.request as MovieDestinationRequest),
  preview_video_renames: { video_operations: [], subtitle_operations: [], warnings: [], blocking_errors: [], missing_files: [] },
});

/** The naming commands, each call logged by the fake door. */
function nativeSide(answers: Record<string, Answer> = {}) {
  return installFakeBridge({ ...namingAnswers(), ...answers });
}

const movie = (ratingKey: string, file: string, title: string, year?: number): PreviewItem => ({
  type: "movie",
  ratingKey,
  file,
  plexPath: file,
  title,
  ...(year ? { year } : {}),
});

const context = (change: Partial<RowContext> = {}): RowContext => ({
  settings: settingsWith(),
  libraryType: "movie",
  libraryKey: "1",
  libraryFolder: "/mnt/movies",
  libraryRoots: ["/data/movies"],
  serverId: "m-1",
  ...change,
});

// Titles that repeat, a movie in a folder and one loose, two items with one rating key, a title
// that is markup, a movie without a year: the shared answers must give each row what its own
// calls would have given it.
const items: PreviewItem[] = [
  movie("1", "/data/movies/Alien (1979)/Alien.1979.mkv", "Alien", 1979),
  movie("2", "/data/movies/Heat.1995.mkv", "Heat", 1995),
  movie("3", "/data/movies/Heat/Heat.mkv", "Heat", 1995),
  movie("4", "/data/movies/Dune.mkv", "Dune: Part Two", 2024),
  movie("4", "/data/movies/Other/Dune.avi", "Dune: Part Two", 2024),
  movie("5", "/elsewhere/<b>x</b>.mkv", "<b>x</b>", 2000),
  movie("6", "/data/movies/Primer.mkv", "Primer"),
];

describe("a recomputation", () => {
  it("shares sanitiser answers and sends all movies in one destinations request; the rows equal naming each item alone", async () => {
    const fake = nativeSide();
    const rows = await computeRows(items, context());

    const destinations = fake.callsOf("compute_movie_destinations");
    expect(destinations).toHaveLength(1);
    expect((destinations[0]?.request as MovieDestinationRequest).items.map((item) => [item.rating_key, item.original_path])).toEqual(
      items.map((item) => [item.ratingKey, item.file]),
    );
    const sanitised = fake.callsOf("sanitize_filename_cmd").map((args) => args?.filename);
    expect(new Set(sanitised).size).toBe(sanitised.length);

    const preview = fake.callsOf("preview_video_renames");
    expect(preview).toHaveLength(1);
    const request = preview[0]?.request as PreviewRenamesRequest;
    expect(request.scope).toEqual(items.map((item) => item.file));
    expect([request.library_id, request.server_id]).toEqual(["1", "m-1"]);

    // The same items named one by one, each with its own native calls.
    const alone = installFakeBridge({
      sanitize_filename_cmd: (args: Args) => fakeSanitize(String(args?.filename), args?.settings as never),
      compute_movie_destinations: (args: Args) => fakeMovieDestinations(args?.request as MovieDestinationRequest),
    });
    const expected = [];
    for (const item of items) expected.push(await nameItem(item, context(), nativeNamingBridge));
    const single = alone.callsOf("compute_movie_destinations").map((args) => args?.request as MovieDestinationRequest);
    expect(single).toHaveLength(items.length);
    // The one request holds exactly the items the calls one by one send (year included, null
    // without one), with the same settings and roots.
    const batched = destinations[0]?.request as MovieDestinationRequest;
    expect(batched.items).toEqual(single.flatMap((request) => request.items));
    expect(batched.items.map((item) => item.year)).toEqual([1979, 1995, 1995, 2024, 2024, 2000, null]);
    for (const request of single) expect([request.settings, request.library_roots]).toEqual([batched.settings, batched.library_roots]);
    expect(alone.callsOf("sanitize_filename_cmd").length).toBeGreaterThan(sanitised.length);
    // The two "4" rows keep their own folders although they share a rating key.
    expect(rows?.map(({ id, proposed, status, flags }) => ({ id, proposed, status, flags }))).toEqual(
      markDuplicateTargets(expected).map(({ id, proposed, status, flags }) => ({ id, proposed, status, flags: [...flags] })),
    );
    expect(rows?.map((row) => row.proposed).slice(0, 3)).toEqual([
      "Alien (1979)/Alien (1979).mkv",
      "Heat/Heat (1995).mkv",
      "Heat/Heat (1995).mkv",
    ]);
    expect(rows?.[4].proposed).toMatch(/^Other\//);
    // Two files aimed at one path are both red.
    expect(rows?.slice(1, 3).map((row) => row.status)).toEqual(["error", "error"]);
    expect(rows?.[5]).toMatchObject({ status: "unmatched", metadata: { title: "<b>x</b>" } });
    expect(rows?.[6].proposed).toBe("Primer/Primer.mkv");
  });

  it("pairs the preview's subtitles with their rows, and a failed preview leaves none", async () => {
    nativeSide({
      preview_video_renames: {
        video_operations: [],
        subtitle_operations: [
          { operation_type: "rename", original_path: "/mnt/movies/Alien (1979)/Alien.1979.en.srt", new_path: "x", backup_path: null, operation_id: "subtitle_1" },
        ],
        warnings: [],
        blocking_errors: [],
        missing_files: [],
      },
    });
    const rows = await computeRows(items.slice(0, 2), context());
    expect(rows?.[0].subtitleOperations).toEqual([
      { originalPath: "/mnt/movies/Alien (1979)/Alien.1979.en.srt", proposedPath: "Alien (1979)/Alien (1979).en.srt", operationType: "rename" },
    ]);
    expect(rows?.[1].subtitleOperations).toBeUndefined();

    nativeSide({ preview_video_renames: () => Promise.reject("Missing TV settings") });
    const failed = await computeRows(items.slice(0, 3), context());
    expect(failed?.every((row) => row.subtitleOperations === undefined)).toBe(true);
    // The duplicate check still ran.
    expect(failed?.[1].flags).toContain("duplicate-target");
  });

  it("pairs subtitles and marks duplicates only once the task that brought the preview's answer has ended", async () => {
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const fake = nativeSide({
      preview_video_renames: async () => {
        await answered;
        return { video_operations: [], subtitle_operations: [], warnings: [], blocking_errors: [], missing_files: [] };
      },
    });
    let rows: Awaited<ReturnType<typeof computeRows>> | undefined;
    const computing = computeRows(items, context()).then((computed) => (rows = computed));
    await vi.waitFor(() => expect(fake.callsOf("preview_video_renames")).toHaveLength(1));
    answer();
    // Everything the answer's own task runs: its promise callbacks, however many.
    for (let i = 0; i < 100; i++) await Promise.resolve();
    expect(rows).toBeUndefined();
    await computing;
    expect(rows?.[1].flags).toContain("duplicate-target");
  });

  it("rows whose file is not on disk turn red with missing-file, grey ones too; an answer without the list marks none", async () => {
    const answer = (missing_files?: string[]) => ({
      preview_video_renames: { video_operations: [], subtitle_operations: [], warnings: [], blocking_errors: [], missing_files },
    });
    const chosen = [items[0], items[1], items[5]];
    nativeSide(answer([items[0].file, items[5].file, "/data/movies/not a row.mkv"]));
    const rows = await computeRows(chosen, context());
    expect(rows?.map((row) => [row.status, row.flags.includes("missing-file")])).toEqual([
      ["error", true],
      ["good", false],
      ["error", true],
    ]);

    nativeSide(answer(undefined));
    const older = await computeRows(chosen, context());
    expect(older?.map((row) => row.status)).toEqual(["good", "good", "unmatched"]);
  });

  it("no item, no native call", async () => {
    const fake = nativeSide();
    expect(await computeRows([], context())).toEqual([]);
    expect(fake.calls).toEqual([]);
  });

  it("manual fixes apply to the row's copy of the item, never to the loaded item", async () => {
    nativeSide();
    const loaded = movie("9", "/data/movies/Old.mkv", "Old", 1990);
    const settings = settingsWith((s) => {
      s.manualFixes = [{ ratingKey: "9", mediaType: "movie", overrides: { title: "New" }, createdAt: 1 }];
    });
    const [row] = (await computeRows([loaded], context({ settings })))!;
    expect(row.metadata).toMatchObject({ title: "New" });
    expect(loaded).toMatchObject({ title: "Old" });
  });

  // Lengths of the proposed path relative to the library folder: the server's folders + title + ".mkv".
  it.each([
    [200, "/data/movies/F/x.mkv", "good", []],
    [201, "/data/movies/F/x.mkv", "warning", [">200 path"]],
    [256, "/data/movies/F/x.mkv", "error", [">255 path"]],
    [256, "/elsewhere/F/x.mkv", "unmatched", [">255 path", "unmapped"]],
    [120, "/elsewhere/F/x.mkv", "unmatched", ["unmapped"]],
  ])("a proposal of %i characters from %s is %s", async (length, file, status, flags) => {
    nativeSide();
    const settings = settingsWith((s) => {
      s.templates.movie = "{title}{ext}";
    });
    const folders = file.startsWith("/data/movies/") ? "F/" : "elsewhere/F/";
    const [row] = (await computeRows([movie("1", file, "a".repeat(length - folders.length - 4))], context({ settings })))!;
    expect(row.proposed).toHaveLength(length);
    expect([row.status, row.flags]).toEqual([status, flags]);
  });

  it("a newer run stops an older one at its next native call, and the older run gives nothing", async () => {
    let current = true;
    const fake = nativeSide({
      sanitize_filename_cmd: (args: Args) => {
        current = false;
        return fakeSanitize(String(args?.filename), args?.settings as never);
      },
    });
    expect(await computeRows(items, context(), () => current)).toBeNull();
    expect(fake.callsOf("sanitize_filename_cmd")).toHaveLength(1);
    expect(fake.callsOf("preview_video_renames")).toHaveLength(0);
  });
});

describe("settings edits", () => {
  // File names whose readings are kept between recomputations: edition words (one inside a title),
  // an explicit token, extras (one only by its title's words), non-ASCII names, an episode.
  const named: PreviewItem[] = [
    movie("1", "/data/movies/Uncut.Gems.2019.UNCUT.mkv", "Uncut Gems", 2019),
    movie("2", "/data/movies/Film/Film.Extended.4K.Remastered.mkv", "Film", 2001),
    movie("3", "/data/movies/Cut {edition-Director's Cut}.mkv", "Cut", 1999),
    movie("4", "/data/movies/Film.Trailer.mkv", "Film", 2001),
    movie("5", "/data/movies/The.Interview.2014.mkv", "The Interview", 2014),
    movie("6", "/data/movies/Amélie.Édition.Spéciale.SE.mkv", "Amélie", 2001),
    movie("7", "/data/movies/\u212Aing.Extended.mkv", "King", 1933),
    {
      type: "episode",
      ratingKey: "8",
      file: "/data/movies/Law and Order SVU/Season 01/Law.and.Order.SVU.S01E01.Special.mkv",
      showTitle: "Law & Order: Special Victims Unit",
      title: "Payback",
      season: 1,
      index: 1,
    },
  ];
  const edits: [string, (s: ReturnType<typeof settingsWith>) => void][] = [
    ["the defaults", () => {}],
    ["technical editions enabled, expanded", (s) => {
      s.movies.editions.parsers = s.movies.editions.parsers.map((p) => ({ ...p, enabled: true }));
      s.movies.editions.mode = "expand";
    }],
    ["editions not read from names", (s) => {
      s.movies.editions.createFromFilenames = false;
    }],
    ["extras left in place, specials detected, several edition tags", (s) => {
      s.movies.specials.moveExtras = false;
      s.tv.detectOVAsSeason00 = true;
      s.movies.editions.createMultipleTags = true;
    }],
    ["a manual fix renames a movie", (s) => {
      s.movies.specials.moveExtras = true;
      s.manualFixes = [{ ratingKey: "1", mediaType: "movie", overrides: { title: "Gems" }, createdAt: 1 }];
    }],
    ["the template and the defaults again", (s) => {
      s.templates.movie = "{title} {edition}{ext}";
    }],
  ];

  it("after each edit the rows equal a recomputation from scratch, nothing kept", async () => {
    nativeSide();
    const answered: SanitizedAnswers = new Map();
    const kept = [];
    for (const [, change] of edits) kept.push(await computeRows(named, context({ settings: settingsWith(change) }), () => true, undefined, { answered }));

    // Fresh modules: no reading of a file name, no sanitiser answer is kept from the runs above.
    vi.resetModules();
    const fresh = await import("./rows");
    const { installFakeBridge: installFresh } = await import("../test/fakeBridge");
    installFresh(namingAnswers());
    for (const [i, [label, change]] of edits.entries()) {
      const scratch = await fresh.computeRows(named, context({ settings: settingsWith(change) }));
      expect(kept[i], label).toEqual(scratch);
    }
    // The edits did change the rows: editions expanded, then dropped; the trailer left in place once.
    expect(kept.map((rows) => rows?.[1].proposed)).toEqual([
      "Film/Film (2001) {edition-extended,remastered}.mkv",
      "Film/Film (2001) - Extended Edition Remastered 4K Edition.mkv",
      "Film/Film (2001).mkv",
      "Film/Film (2001) {edition-extended,remastered}.mkv",
      "Film/Film (2001) {edition-extended,remastered}.mkv",
      "Film/Film {edition-extended,remastered}.mkv",
    ]);
    expect(kept.map((rows) => rows?.[3].proposed)).toEqual([
      "Extras/Film (2001).mkv", "Extras/Film (2001).mkv", "Extras/Film (2001).mkv", "Film/Film (2001).mkv", "Extras/Film (2001).mkv", "Extras/Film.mkv",
    ]);
  });
});

describe("findings kept from the last preview", () => {
  const subtitle = (original_path: string) => ({ operation_type: "rename", original_path, new_path: "x", backup_path: null, operation_id: "subtitle_1" });
  const answerWith = (subtitles: string[], missing_files: string[] = []) => ({
    video_operations: [],
    subtitle_operations: subtitles.map(subtitle),
    warnings: [],
    blocking_errors: [],
    missing_files,
  });
  const alienSubtitle = "/mnt/movies/Alien (1979)/Alien.1979.en.srt";
  const dashed = settingsWith((s) => {
    s.templates.movie = "{title} - {year}{ext}";
  });

  /** A preview that answers, each time, the next answer given once it is let go. */
  function gatedPreview(...answers: unknown[]) {
    const gates: (() => void)[] = [];
    const fake = nativeSide({
      preview_video_renames: async () => {
        const answer = answers.shift();
        await new Promise<void>((open) => gates.push(open));
        return answer;
      },
    });
    const open = async () => {
      await vi.waitFor(() => expect(gates.length).toBeGreaterThan(0));
      gates.shift()!();
    };
    return { fake, open };
  }

  it("an edit shows its rows paired with them before the fresh preview answers; the same findings confirm those very rows", async () => {
    const { fake, open } = gatedPreview(answerWith([alienSubtitle], [items[1].file]), answerWith([alienSubtitle], [items[1].file]));
    const kept = { current: null };
    const onNamedRows = vi.fn();
    const first = computeRows(items, context(), () => true, undefined, { kept, onNamedRows });
    await open();
    await first;
    // Nothing was kept for the first run: it waited for its preview.
    expect(onNamedRows).not.toHaveBeenCalled();

    const edited = computeRows(items, context({ settings: dashed }), () => true, undefined, { kept, onNamedRows });
    await vi.waitFor(() => expect(onNamedRows).toHaveBeenCalledTimes(1));
    const shown = onNamedRows.mock.calls[0][0];
    expect(shown[0].proposed).toBe("Alien (1979)/Alien - 1979.mkv");
    expect(shown[0].subtitleOperations).toEqual([{ originalPath: alienSubtitle, proposedPath: "Alien (1979)/Alien - 1979.en.srt", operationType: "rename" }]);
    expect(shown[1].flags).toContain("missing-file");
    // The fresh preview is asked all the same, for the same files.
    await vi.waitFor(() => expect(fake.callsOf("preview_video_renames")).toHaveLength(2));
    await open();
    expect(await edited).toBe(shown);

    nativeSide({ preview_video_renames: answerWith([alienSubtitle], [items[1].file]) });
    expect(shown).toEqual(await computeRows(items, context({ settings: dashed })));
  });

  it("findings that changed on disk give the rows a recomputation from scratch gives", async () => {
    const moved = [items[0].file];
    const heatSubtitle = "/mnt/movies/Heat.1995.en.srt";
    const { open } = gatedPreview(answerWith([alienSubtitle]), answerWith([heatSubtitle], moved));
    const kept = { current: null };
    const onNamedRows = vi.fn();
    const first = computeRows(items, context(), () => true, undefined, { kept, onNamedRows });
    await open();
    await first;
    const edited = computeRows(items, context({ settings: dashed }), () => true, undefined, { kept, onNamedRows });
    await vi.waitFor(() => expect(onNamedRows).toHaveBeenCalledTimes(1));
    await open();
    const rows = await edited;
    expect(onNamedRows.mock.calls[0][0][0].subtitleOperations).toHaveLength(1);
    expect([rows?.[0].status, rows?.[0].subtitleOperations]).toEqual(["error", undefined]);
    expect(rows?.[1].subtitleOperations?.[0].originalPath).toBe(heatSubtitle);

    nativeSide({ preview_video_renames: answerWith([heatSubtitle], moved) });
    expect(rows).toEqual(await computeRows(items, context({ settings: dashed })));
  });

  it("serve edit after edit; rows once shown are never changed after, also when the disk changed", async () => {
    const found = answerWith([alienSubtitle], [items[1].file]);
    // What the disk holds at the end: a subtitle and a gone file where the rows shown had neither.
    const primerSubtitle = "/mnt/movies/Primer.en.srt";
    const changed = answerWith([primerSubtitle], [items[3].file]);
    const answers = [found, found, found, found, changed];
    const fake = nativeSide({ preview_video_renames: () => answers.shift() });
    const kept = { current: null };
    const shown: { rows: unknown; settings: ReturnType<typeof settingsWith>; copy: unknown }[] = [];
    let settings = settingsWith();
    const onNamedRows = (rows: unknown) => shown.push({ rows, settings, copy: structuredClone(rows) });
    await computeRows(items, context({ settings }), () => true, undefined, { kept, onNamedRows });
    const last = [];
    for (const next of [dashed, settingsWith(), dashed, settingsWith()]) {
      settings = next;
      last.push(await computeRows(items, context({ settings }), () => true, undefined, { kept, onNamedRows }));
    }
    expect(fake.callsOf("preview_video_renames")).toHaveLength(5);
    expect(shown).toHaveLength(4);
    for (const { rows, copy } of shown) expect(rows).toEqual(copy);
    // The first three edits found what was kept: the rows shown stood.
    expect(last.slice(0, 3)).toEqual(shown.slice(0, 3).map(({ rows }) => rows));
    for (const { rows, settings: used } of shown) {
      nativeSide({ preview_video_renames: found });
      expect(rows).toEqual(await computeRows(items, context({ settings: used })));
    }
    // The last found other files on disk: its rows are those of a recomputation from scratch.
    nativeSide({ preview_video_renames: changed });
    expect(last[3]).toEqual(await computeRows(items, context({ settings: settingsWith() })));
    expect(last[3]?.[6].subtitleOperations?.[0].originalPath).toBe(primerSubtitle);
    expect(last[3]?.[3].flags).toContain("missing-file");
  });

  it("serve only the same files in the same place, and a failed preview keeps none", async () => {
    nativeSide({ preview_video_renames: answerWith([alienSubtitle]) });
    const kept = { current: null };
    const onNamedRows = vi.fn();
    await computeRows(items, context(), () => true, undefined, { kept, onNamedRows });
    await computeRows(items.slice(0, 3), context({ settings: dashed }), () => true, undefined, { kept, onNamedRows });
    await computeRows(items.slice(0, 3), context({ libraryFolder: "/mnt/other" }), () => true, undefined, { kept, onNamedRows });
    expect(onNamedRows).not.toHaveBeenCalled();

    nativeSide({ preview_video_renames: () => Promise.reject("Missing TV settings") });
    const failed = await computeRows(items.slice(0, 3), context({ libraryFolder: "/mnt/other" }), () => true, undefined, { kept, onNamedRows });
    expect(onNamedRows).toHaveBeenCalledTimes(1);
    // The rows shown at once gave way to rows without subtitles, as a failed preview leaves them.
    expect(failed?.every((row) => row.subtitleOperations === undefined)).toBe(true);
    expect(kept.current).toBeNull();
  });
});
