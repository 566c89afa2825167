// Subtitle pairing over 20,000 rows and 20,000 subtitles, and 2,000 movie proposals one after
// another (as the preview makes them) against fakes of the native commands that answer after
// 0.5 ms. Run with `npm run bench`; the native calls per movie are printed once.
import { bench, describe } from "vitest";
import type { RenameOperation } from "../base/bridge";
import { DEFAULT_SETTINGS } from "../base/settingsModel";
import { fakeNamingBridge } from "../test/fakeNamingBridge";
import { proposeMovieName } from "./movie";
import type { MoviePreviewItem, ProposalRow } from "./proposal";
import { pairSubtitleOperations } from "./subtitles";

const ROWS = 20_000;
const rows = (): ProposalRow[] =>
  Array.from({ length: ROWS }, (_, i) => ({
    id: String(i),
    kind: "movie",
    filePath: `/movies/Movie ${i}/Movie.${i}.2010.mkv`,
    plexPath: `/movies/Movie ${i}/Movie.${i}.2010.mkv`,
    proposed: `Movie ${i}/Movie ${i} (2010).mkv`,
    status: "good",
    flags: [],
  }));
const subtitles: RenameOperation[] = Array.from({ length: ROWS }, (_, i) => ({
  operation_type: "rename",
  original_path: `/srv/movies/Movie ${i}/Movie.${i}.2010.${i % 2 ? "en" : "de.forced"}.srt`,
  new_path: "",
  backup_path: null,
  operation_id: `subtitle_${i}`,
}));

/** Resolves once half a millisecond has passed, without holding the event loop. */
function afterHalfMillisecond<T>(work: () => T): Promise<T> {
  const until = performance.now() + 0.5;
  return new Promise((resolve, reject) => {
    const poll = () => {
      if (performance.now() < until) return setImmediate(poll);
      try {
        resolve(work());
      } catch (error) {
        reject(error);
      }
    };
    poll();
  });
}

const MOVIES = 2_000;
const movies = (): MoviePreviewItem[] =>
  Array.from({ length: MOVIES }, (_, i) => ({
    type: "movie",
    ratingKey: String(i),
    title: `Movie ${i}`,
    year: 1950 + (i % 70),
    file: i % 2 ? `/movies/Movie ${i}/Movie.${i}.Extended.mkv` : `/movies/Movie.${i}.mkv`,
  }));

async function proposeAll(bridge = fakeNamingBridge(afterHalfMillisecond)) {
  for (const item of movies()) {
    await proposeMovieName(item, DEFAULT_SETTINGS.templates.movie, "", DEFAULT_SETTINGS, "/srv/movies", ["/movies"], bridge.bridge);
  }
  return bridge.calls;
}

describe("proposals", () => {
  bench(`pair ${ROWS} subtitles with ${ROWS} rows`, () => {
    pairSubtitleOperations(rows(), { subtitle_operations: subtitles });
  });
  bench(`propose ${MOVIES} movies, native answers after 0.5 ms`, async () => {
    await proposeAll();
  }, { iterations: 1, warmupIterations: 0, time: 0 });
});

const counted = await proposeAll(fakeNamingBridge());
console.log(
  `native calls per movie: ${(counted.movieDestinations.length / MOVIES).toFixed(2)} compute_movie_destinations, ` +
    `${(counted.sanitize / MOVIES).toFixed(2)} sanitize_filename_cmd`,
);
