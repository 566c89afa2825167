// The page's naming of a whole library beside its floor, in one run: 10,000 movies and 10,000
// episodes (a tenth of them multi-episode files listed twice, every fifth movie in two parts)
// named as the preview names them (proposal, one row per file, subtitle pairing, duplicate
// marking) with native answers given at once, against one pass that only renders the template of
// each row. Run with `npm run bench`; the ratio of the two means is the naming's cost over the
// rendering it cannot do without.
import { bench, describe } from "vitest";
import { setBridge, type Bridge, type MovieDestinationRequest, type RenameOperation } from "../base/bridge";
import { computeRows, type RowContext } from "./rows";
import { DEFAULT_SETTINGS } from "../base/settingsModel";
import { fakeMovieDestinations } from "../test/fakeNamingBridge";
import { fakeSanitize } from "../test/fakeSanitize";
import type { EpisodePreviewItem, MoviePreviewItem, PreviewItem } from "../naming/proposal";
import { fieldsAsData, renderTemplate } from "../naming/template";

const COUNT = 10_000;

const movies: MoviePreviewItem[] = Array.from({ length: COUNT }, (_, i) => {
  const file = `/movies/Movie ${i}/Movie.${i}.${i % 3 ? "Extended" : "1080p"}.mkv`;
  const item: MoviePreviewItem = { type: "movie", ratingKey: `m${i}`, title: `Movie ${i}`, year: 1950 + (i % 70), file, plexPath: file };
  if (i % 5 === 0) item.parts = [file, file.replace(".mkv", ".part2.mkv")];
  return item;
});

const episodes: EpisodePreviewItem[] = Array.from({ length: COUNT }, (_, i) => {
  const season = 1 + Math.floor(i / 100);
  const index = 1 + (i % 100);
  // Every tenth pair of episodes shares one file, as the server lists a multi-episode file.
  const shared = i % 20 < 2;
  const first = index - (i % 2);
  const name = shared ? `Show.S${season}E${first}-E${first + 1}` : `Show.S${season}E${index}`;
  const file = `/tv/Show/Season ${season}/${name}.mkv`;
  return { type: "episode", ratingKey: `e${i}`, showTitle: "Show", title: `Episode ${index}`, season, index, parentIndex: season, file, plexPath: file };
});

// One subtitle for every other video, in the local folder.
const subtitles: RenameOperation[] = [...movies, ...episodes]
  .filter((_, i) => i % 2 === 0)
  .map((item, i) => ({
    operation_type: "rename",
    original_path: `/srv${item.file.replace(/\.mkv$/, ".en.srt")}`,
    new_path: "",
    backup_path: null,
    operation_id: `subtitle_${i}`,
  }));

setBridge({
  async invoke<T>(name: string, args?: Record<string, unknown>) {
    if (name === "sanitize_filename_cmd") return fakeSanitize(String(args?.filename), args?.settings as never) as Promise<T>;
    if (name === "compute_movie_destinations") return fakeMovieDestinations(args?.request as MovieDestinationRequest) as T;
    return { video_operations: [], subtitle_operations: subtitles, warnings: [], blocking_errors: [] } as T;
  },
} as Partial<Bridge> as Bridge);

const context = (libraryType: string): RowContext => ({
  settings: DEFAULT_SETTINGS,
  libraryType,
  libraryKey: "1",
  libraryFolder: "/srv",
  libraryRoots: ["/movies", "/tv"],
  serverId: "m-1",
});

/** The floor: the template of each row rendered once, with the fields made data, nothing else. */
function renderOnly(items: readonly PreviewItem[], template: string) {
  let length = 0;
  for (const item of items) {
    const fields =
      item.type === "movie"
        ? { title: item.title, year: item.year ?? "", ext: ".mkv", edition: "" }
        : item.type === "episode"
          ? { showTitle: item.showTitle, title: item.title, season: item.season ?? 0, episode: item.index ?? 0, ext: ".mkv" }
          : {};
    length += renderTemplate(template, fieldsAsData(fields, "_")).length;
  }
  return length;
}

const options = { iterations: 3, warmupIterations: 1, time: 0 };

describe(`naming ${COUNT} movies and ${COUNT} episodes`, () => {
  bench("naming: proposal, one row per file, subtitle pairing, duplicate marking", async () => {
    await computeRows(movies, context("movie"));
    await computeRows(episodes, context("show"));
  }, options);
  bench("floor: the template rendered once per row", () => {
    renderOnly(movies, DEFAULT_SETTINGS.templates.movie);
    renderOnly(episodes, DEFAULT_SETTINGS.templates.episode);
  }, options);
});
