// A recomputation of 200 and 2,000 movie rows against a native side that answers each command
// after 0.5 ms, one command at a time (the window's thread runs them in turn): shared answers and
// one destinations request, beside naming every item alone with its own calls. Run with
// `npm run bench`; the native calls per row are printed once. Then, at 1,000 and 10,000 rows of a
// movie library and of an episode library, a settings edit (every row named again with the
// sanitiser's answers kept from the first run) beside its floor (one pass building the row objects
// with no naming) and its goal of 300 ms, the longest the page's thread was held, and how soon the
// first page of rows was ready beside the whole first run.
import { bench, describe } from "vitest";
import { setBridge, type Bridge, type MovieDestinationRequest } from "../base/bridge";
import { nativeNamingBridge, type EpisodePreviewItem, type MoviePreviewItem, type PreviewItem } from "../naming/proposal";
import { DEFAULT_SETTINGS } from "../base/settingsModel";
import { fakeMovieDestinations } from "../test/fakeNamingBridge";
import { fakeSanitize } from "../test/fakeSanitize";
import { computeRows, nameItem, type RowContext, type SanitizedAnswers } from "./rows";

const counts = new Map<string, number>();
/** The commands waiting for the native side, in order, each with the moment it answers. */
let turns: { until: number; answer: () => void }[] = [];
let nextTurn = 0;
let busyUntil = 0;

/**
 * Each command answers 0.5 ms after the previous one ended (or after its call, when idle). One
 * watcher looks at the clock for the command in turn: the native side works in its own process,
 * so waiting for it costs the page's thread no more than one look per turn of its event loop.
 */
function afterNativeTurn<T>(work: () => T | Promise<T>): Promise<T> {
  busyUntil = Math.max(performance.now(), busyUntil) + 0.5;
  return new Promise((resolve, reject) => {
    turns.push({ until: busyUntil, answer: () => void Promise.resolve().then(work).then(resolve, reject) });
    if (turns.length - nextTurn === 1) setImmediate(watchTurns);
  });
}

function watchTurns() {
  const now = performance.now();
  while (nextTurn < turns.length && turns[nextTurn].until <= now) turns[nextTurn++].answer();
  if (nextTurn < turns.length) setImmediate(watchTurns);
  else {
    turns = [];
    nextTurn = 0;
  }
}

const native: Partial<Bridge> = {
  invoke<T>(name: string, args?: Record<string, unknown>) {
    counts.set(name, (counts.get(name) ?? 0) + 1);
    return afterNativeTurn<unknown>(() => {
      if (name === "sanitize_filename_cmd") return fakeSanitize(String(args?.filename), args?.settings as never);
      if (name === "compute_movie_destinations") return fakeMovieDestinations(args?.request as MovieDestinationRequest);
      return { video_operations: [], subtitle_operations: [], warnings: [], blocking_errors: [], missing_files: [] };
    }) as Promise<T>;
  },
};
setBridge(native as Bridge);

const movies = (count: number): MoviePreviewItem[] =>
  Array.from({ length: count }, (_, i) => ({
    type: "movie",
    ratingKey: String(i),
    title: `Movie ${i}`,
    year: 1950 + (i % 70),
    file: i % 2 ? `/movies/Movie ${i}/Movie.${i}.Extended.mkv` : `/movies/Movie.${i}.mkv`,
  }));

/** Episodes of 50 shows in season folders of 20, some of them specials. */
const episodes = (count: number): EpisodePreviewItem[] =>
  Array.from({ length: count }, (_, i) => {
    const show = `Show ${i % 50}`;
    const season = 1 + (Math.floor(i / 50 / 20) % 30);
    const index = 1 + (Math.floor(i / 50) % 20);
    const tag = i % 7 === 0 ? ".Special" : "";
    return {
      type: "episode",
      ratingKey: String(i),
      showTitle: show,
      title: `Episode ${i}`,
      season,
      index,
      file: `/movies/${show}/Season ${season}/${show.replace(" ", ".")}.S${season}E${index}${tag}.${i}.mkv`,
    };
  });

const context: RowContext = {
  settings: DEFAULT_SETTINGS,
  libraryType: "movie",
  libraryKey: "1",
  libraryFolder: "/srv/movies",
  libraryRoots: ["/movies"],
  serverId: "m-1",
};

/** Every item alone, one after another, each with its own native calls; then one preview. */
async function oneByOne(items: MoviePreviewItem[]) {
  const rows = [];
  for (const item of items) rows.push(await nameItem(item, context, nativeNamingBridge));
  await native.invoke!("preview_video_renames", {});
  return rows;
}

const SIZES = [200, 2_000];
const lists = new Map(SIZES.map((size) => [size, movies(size)]));

describe("recomputation", () => {
  for (const size of SIZES) {
    bench(`${size} movie rows, shared answers`, async () => {
      await computeRows(lists.get(size)!, context);
    }, { iterations: 3, warmupIterations: 1, time: 0 });
    bench(`${size} movie rows, every item alone`, async () => {
      await oneByOne(lists.get(size)!);
    }, { iterations: 1, warmupIterations: 0, time: 0 });
  }
});

for (const size of SIZES) {
  for (const [label, run] of [
    ["shared", () => computeRows(lists.get(size)!, context)],
    ["alone", () => oneByOne(lists.get(size)!)],
  ] as const) {
    counts.clear();
    const started = performance.now();
    await run();
    const took = performance.now() - started;
    const perRow = [...counts].map(([name, n]) => `${(n / size).toFixed(3)} ${name}`).join(", ");
    console.log(`${size} rows, ${label}: ${took.toFixed(0)} ms; native calls per row: ${perRow}`);
  }
}

/** The longest the thread was held while `work` ran: a probe that asks for a turn every 5 ms. */
async function longestHold<T>(work: () => Promise<T>): Promise<{ result: T; took: number; held: number }> {
  let held = 0;
  let last = performance.now();
  let probing = true;
  const probe = () => {
    const now = performance.now();
    held = Math.max(held, now - last);
    last = now;
    if (probing) setTimeout(probe, 0);
  };
  setTimeout(probe, 0);
  const started = performance.now();
  const result = await work();
  const took = performance.now() - started;
  probing = false;
  return { result, took, held };
}

/**
 * The floor of a settings edit: one pass building the row objects from the items, as a naming
 * pass ends with them (a copy of the item, a path, a status, flags), with no naming at all.
 */
function rowsWithoutNaming(items: readonly PreviewItem[]) {
  return items.map((item) => {
    const metadata = { ...item };
    return { id: item.ratingKey, kind: item.type, filePath: item.file, plexPath: item.file, proposed: item.file, status: "good", flags: [] as string[], metadata };
  });
}

const median = (list: number[]) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const EDIT_GOAL_MS = 300;
for (const [kind, size] of [["movie", 1_000], ["movie", 10_000], ["episode", 1_000], ["episode", 10_000]] as const) {
  const items = kind === "movie" ? movies(size) : episodes(size);
  const library: RowContext = { ...context, libraryType: kind === "movie" ? "movie" : "show" };
  const answered: SanitizedAnswers = new Map();
  let firstRowsAt = 0;
  const first = await longestHold(() =>
    computeRows(items, library, () => true, nativeNamingBridge, {
      answered,
      onFirstRows: () => {
        firstRowsAt = performance.now();
      },
    }),
  );
  const firstRowsTook = firstRowsAt - (performance.now() - first.took);
  const edited = {
    ...library,
    settings: { ...DEFAULT_SETTINGS, templates: { ...DEFAULT_SETTINGS.templates, movie: "{title}{ext}", episode: "{showTitle} {season}x{episode:02} {title}{ext}" } },
  };
  // Back and forth between two templates: the second edit and after find every answer kept.
  await computeRows(items, edited, () => true, nativeNamingBridge, { answered });
  // Pairs of runs, the floor and an edit one after the other, so both meet the same load.
  const edits = [];
  const floors: number[] = [];
  for (let i = 0; i < 7; i++) {
    const started = performance.now();
    rowsWithoutNaming(items);
    floors.push(performance.now() - started);
    counts.clear();
    edits.push(await longestHold(() => computeRows(items, i % 2 ? edited : library, () => true, nativeNamingBridge, { answered })));
  }
  const took = median(edits.map((e) => e.took));
  const floor = median(floors);
  const ratio = median(edits.map((e, i) => e.took / floors[i]));
  const held = Math.max(...edits.map((e) => e.held));
  console.log(
    `${size} ${kind} rows: first run ${first.took.toFixed(0)} ms (first page after ${firstRowsTook.toFixed(0)} ms, thread held at most ${first.held.toFixed(0)} ms); ` +
      `a settings edit ${took.toFixed(0)} ms (median of 7) beside the floor (the row objects built without naming) ${floor.toFixed(2)} ms: ` +
      `${ratio.toFixed(0)}× (median of the pairs), beside the ${EDIT_GOAL_MS} ms goal: ${(took / EDIT_GOAL_MS).toFixed(2)}×; ` +
      `thread held at most ${held.toFixed(0)} ms (median edit ${median(edits.map((e) => e.held)).toFixed(0)} ms); ` +
      `native calls in the last edit: ${[...counts].map(([n, c]) => `${c} ${n}`).join(", ")}`,
  );
}
