// Names the media server reads back right, through the page's own naming and the rows built from
// it: a table of movies, episodes and tracks whose names once went wrong (a folder lost from the
// template, one file in two rows, a range of episodes cut to one, parts left behind, a word of the
// title taken for an edition, an extra or a special, subtitle tags lost, stray separators), run
// against the fakes and, when the native side is built, against the real native commands. Over the
// same table, a second run on the files as the first one named them changes nothing.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { computeRows, MISSING_FILE, type PreviewRow, type RowContext } from "./rows";
import type { UiSettings } from "../base/settingsModel";
import { installFakeBridge } from "../test/fakeBridge";
import { fakeNamingBridge } from "../test/fakeNamingBridge";
import { mapServerRoots, namingRoads, nativeCall, nativeHome, nativeNamingBridge } from "../test/nativeCommands";
import { settingsWith } from "../test/settings";
import { parseEpisodeFromFilename } from "../naming/paths";
import type { EpisodePreviewItem, MoviePreviewItem, MusicPreviewItem, NamingBridge, PreviewItem } from "../naming/proposal";

const movie = (ratingKey: string, title: string, year: number, file: string, more: Partial<MoviePreviewItem> = {}): MoviePreviewItem => ({
  type: "movie",
  ratingKey,
  title,
  year,
  file,
  plexPath: file,
  ...more,
});
const episode = (ratingKey: string, showTitle: string, season: number, index: number, title: string, file: string): EpisodePreviewItem => ({
  type: "episode",
  ratingKey,
  showTitle,
  title,
  season,
  index,
  parentIndex: season,
  file,
  plexPath: file,
});
const track = (ratingKey: string, artist: string, album: string, name: string, file: string, more: Partial<MusicPreviewItem> = {}): MusicPreviewItem => ({
  type: "music",
  ratingKey,
  artist,
  album,
  track: name,
  file,
  plexPath: file,
  ...more,
});

const CARE_BEARS = [1, 2, 3, 4].map((n) => `/movies/Care Bears Movie II/Care.Bears.Movie.II.part${n}.mkv`);

const MOVIES: [MoviePreviewItem, string][] = [
  [movie("m1", "Inception", 2010, "/movies/Inception.2010.mkv"), "Inception/Inception (2010).mkv"],
  [movie("m2", "Uncut Gems", 2019, "/movies/Uncut.Gems.2019.mkv"), "Uncut Gems/Uncut Gems (2019).mkv"],
  [movie("m3", "Gold", 2016, "/movies/Gold (2016)/Gold.2016.1080p.mkv"), "Gold (2016)/Gold (2016).mkv"],
  [movie("m4", "DC League of Super-Pets", 2022, "/movies/DC.League.of.Super-Pets.2022.mkv"), "DC League of Super-Pets/DC League of Super-Pets (2022).mkv"],
  [movie("m5", "Cidade de Deus", 2002, "/movies/Cidade.de.Deus.2002.mkv"), "Cidade de Deus/Cidade de Deus (2002).mkv"],
  [movie("m6", "The Interview", 2014, "/movies/The.Interview.2014.mkv"), "The Interview/The Interview (2014).mkv"],
  [movie("m7", "Trailer Park Boys: The Movie", 2006, "/movies/Trailer Park Boys/Trailer.Park.Boys.The.Movie.2006.mkv"), "Trailer Park Boys/Trailer Park Boys- The Movie (2006).mkv"],
  [movie("m8", "Extra Ordinary", 2019, "/movies/Extra.Ordinary.2019.mkv"), "Extra Ordinary/Extra Ordinary (2019).mkv"],
  [movie("m9", "Kingdom of Heaven", 2005, "/movies/Kingdom.of.Heaven.2005.Directors.Cut.mkv"), "Kingdom of Heaven/Kingdom of Heaven (2005) {edition-directors-cut}.mkv"],
  [
    movie("m10", "Care Bears Movie II: A New Generation", 1986, CARE_BEARS[0], { parts: CARE_BEARS, versions: 2 }),
    "Care Bears Movie II/Care Bears Movie II- A New Generation (1986) - pt1.mkv",
  ],
  [movie("m11", "Heat", 1995, "/movies/Heat/Heat - Trailer.mkv"), "Extras/Heat (1995).mkv"],
];

const LOST = "/tv/Lost/Season 06/Lost - S06E01-E02.mkv";
const GREYS = "/tv/Greys Anatomy/Season 02/Greys.Anatomy.S02E12E13.mkv";
const DOCTOR = "/tv/Doctor Who (2005)/Season 08/Doctor.Who.S08E01-E02.mkv";
const EPISODES: [EpisodePreviewItem[], string][] = [
  [
    [episode("e1", "Lost", 6, 1, "LA X (1)", LOST), episode("e2", "Lost", 6, 2, "LA X (2)", LOST)],
    "Lost/Season 06/Lost - S06E01-E02 - LA X (1) (Episodes 1-2).mkv",
  ],
  [
    // The server may list the later episode first: the row is still the first episode's.
    [episode("e4", "Greys Anatomy", 2, 13, "Some Kind of Miracle", GREYS), episode("e3", "Greys Anatomy", 2, 12, "Grandma Got Run Over", GREYS)],
    "Greys Anatomy/Season 02/Greys Anatomy - S02E12-E13 - Grandma Got Run Over (Episodes 12-13).mkv",
  ],
  [
    [episode("e5", "Scrubs", 3, 7, "My Fifteen Minutes", "/tv/Scrubs/Season 03/Scrubs.S03E07-08.mkv"), episode("e6", "Scrubs", 3, 8, "My Porcelain God", "/tv/Scrubs/Season 03/Scrubs.S03E07-08.mkv")],
    "Scrubs/Season 03/Scrubs - S03E07-E08 - My Fifteen Minutes (Episodes 7-8).mkv",
  ],
  [[episode("e7", "Doctor Who", 8, 1, "Deep Breath", DOCTOR)], "Doctor Who {2005}/Season 08/Doctor Who - S08E01-E02 - Deep Breath (Episodes 1-2).mkv"],
  [
    [episode("e8", "Law & Order Special Victims Unit", 1, 1, "Payback", "/tv/Law & Order Special Victims Unit/Season 01/Law & Order Special Victims Unit - S01E01.mkv")],
    "Law & Order Special Victims Unit/Season 01/Law & Order Special Victims Unit - S01E01 - Payback.mkv",
  ],
  [[episode("e9", "Monk", 1, 5, "The Crime Scene", "/tv/Monk/Season 01/Monk - S01E05 - The Crime Scene.mkv")], "Monk/Season 01/Monk - S01E05 - The Crime Scene.mkv"],
  [[episode("e10", "Doctor Who", 4, 14, "The Next Doctor", "/tv/Doctor Who (2005)/Doctor.Who.S04E14.Christmas.Special.mkv")], "Doctor Who {2005}/Season 00/Doctor Who - S00E14 - The Next Doctor.mkv"],
];

const TRACKS: [MusicPreviewItem, string][] = [
  [
    track("t1", "The Beatles", "The Beatles", "Birthday", "/music/The Beatles/The Beatles/Disc 2/01 Birthday.flac", { trackNumber: 1, disc: 2 }),
    "The Beatles/The Beatles/Disc 2/01 - Birthday.flac",
  ],
  [track("t2", "Radiohead", "OK Computer", "Untitled Bonus", "/music/Radiohead/OK Computer/bonus.flac"), "Radiohead/OK Computer/Untitled Bonus.flac"],
];

const ROOTS = ["/movies", "/tv", "/music"];
const ALL_ITEMS: PreviewItem[] = [...MOVIES.map(([item]) => item), ...EPISODES.flatMap(([items]) => items), ...TRACKS.map(([item]) => item)];
const EXPECTED = new Map<string, string>([
  ...MOVIES.map(([item, path]): [string, string] => [item.ratingKey, path]),
  ...EPISODES.map(([items, path]): [string, string] => [[...items].sort((a, b) => a.index! - b.index!)[0].ratingKey, path]),
  ...TRACKS.map(([item, path]): [string, string] => [item.ratingKey, path]),
]);

// The subtitle files beside the first movie and a part of the multi-part one, for the native
// preview to find.
const SUBTITLES = [
  "Inception.2010.pt-BR.srt",
  "Inception.2010.zh-Hans.srt",
  "Inception.2010.English.srt",
  "Inception.2010.forced.en.srt",
  "Care Bears Movie II/Care.Bears.Movie.II.part2.en.srt",
];

interface Road {
  bridge: () => NamingBridge;
  preview: (args: Record<string, unknown> | undefined) => unknown;
}

function fakeRoad(): Road {
  const { bridge } = fakeNamingBridge();
  return { bridge: () => bridge, preview: () => ({ subtitle_operations: [] }) };
}

function nativeRoad(): Road {
  const home = nativeHome();
  const local = join(home.folder, "media");
  for (const name of SUBTITLES) {
    mkdirSync(dirname(join(local, "movies", name)), { recursive: true });
    writeFileSync(join(local, "movies", name), "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
  }
  const mappings = ROOTS.map((root) => ({ server_id: "srv", plex_root: root, local_root: join(local, root.slice(1)) }));
  mapServerRoots(home, mappings);
  // One process per call is slow: the sanitiser's answers are kept for the whole road.
  const bridge = nativeNamingBridge(home);
  return { bridge: () => bridge, preview: (args) => nativeCall(home, "preview_video_renames", args) };
}

const context = (settings: UiSettings, libraryType = "movie"): RowContext => ({
  settings,
  libraryType,
  libraryKey: "1",
  libraryFolder: null,
  libraryRoots: ROOTS,
  serverId: "srv",
});

async function rowsOf(road: Road, items: readonly PreviewItem[], settings: UiSettings): Promise<PreviewRow[]> {
  installFakeBridge({ preview_video_renames: road.preview });
  const rows = await computeRows(items, context(settings), () => true, road.bridge());
  return rows!;
}

/** The items as the server lists them once the files carry their new names. */
function itemsAfter(rows: readonly PreviewRow[], items: readonly PreviewItem[]): PreviewItem[] {
  const moved = new Map<string, string>();
  const rootOf = (path: string) => ROOTS.find((root) => path.startsWith(`${root}/`))!;
  for (const row of rows) {
    for (const video of row.parts ?? [row]) moved.set(video.filePath, `${rootOf(video.filePath)}/${video.proposed}`);
  }
  return items.map((item) => {
    const file = moved.get(item.file) ?? item.file;
    const next = { ...item, file, plexPath: file } as PreviewItem;
    if (next.type === "movie" && next.parts) next.parts = next.parts.map((part) => moved.get(part) ?? part);
    // The server reads the season back from the new name ("S00E14" is a special).
    if (next.type === "episode") next.season = next.parentIndex = parseEpisodeFromFilename(file).season ?? next.season;
    return next;
  });
}

// Settings users commonly run with: the defaults; the template with a folder of the server's guide
// and editions written out; and editions in both forms with the example templates that add an
// edition, a year to episodes and a disc folder to tracks.
const SETTINGS: [string, UiSettings][] = [
  ["the defaults", settingsWith()],
  [
    "a folder in the movie template, editions expanded",
    settingsWith((s) => {
      s.templates.movie = "{title} ({year})/{title} ({year}){ext}";
      s.movies.editions.mode = "expand";
    }),
  ],
  [
    "editions in both forms, the example templates",
    settingsWith((s) => {
      s.templates.movie = "{title}[ ({year})]{edition}{ext}";
      s.templates.episode = "{showTitle} - S{season:02}E{episode:02}[ ({year})] - {title}{ext}";
      s.templates.music = "{artist}/{album}[/Disc {disc}]/{trackNumber:02} - {track}{ext}";
      s.movies.editions.mode = "both";
    }),
  ],
  ["the nested example template", settingsWith((s) => (s.templates.movie = "{title}[ ({year}[ - {edition}])]{ext}"))],
];

const roads = namingRoads(fakeRoad, nativeRoad);

// A native command is a process of its own, slow on a loaded machine.
vi.setConfig({ testTimeout: 300_000 });

describe.each(roads)("names read back right, through %s", (_, makeRoad) => {
  const road = makeRoad();

  it("proposes the name the server reads as the same item, one row per file", async () => {
    const rows = await rowsOf(road, ALL_ITEMS, settingsWith());
    expect(Object.fromEntries(rows.map((row) => [row.id, row.proposed]))).toEqual(Object.fromEntries(EXPECTED));
    // The table's videos are not on disk: the native preview marks them missing, nothing else.
    const missing = (row: PreviewRow) => row.flags.includes(MISSING_FILE);
    expect(rows.filter((row) => row.status !== "good" && !missing(row)).map((row) => [row.id, row.status, row.flags])).toEqual([]);

    const byId = new Map(rows.map((row) => [row.id, row]));
    expect(byId.get("m11")!.flags).toContain("moved-to-extras");
    expect(byId.get("e10")!.flags).toContain("ova-detected");
    expect(byId.get("e1")!.flags).toContain("multi-episode-normalized");
    for (const id of ["m2", "m3", "m4", "m5", "m6", "m7", "m8", "e8", "e9"]) expect(byId.get(id)!.flags.filter((f) => f !== MISSING_FILE)).toEqual([]);
  });

  it("renames every part of a movie's first version with it, each keeping its number", async () => {
    const rows = await rowsOf(road, ALL_ITEMS, settingsWith());
    const careBears = rows.find((row) => row.id === "m10")!;
    expect(careBears.parts).toEqual(
      CARE_BEARS.map((file, i) => ({
        part: i + 1,
        filePath: file,
        plexPath: file,
        proposed: `Care Bears Movie II/Care Bears Movie II- A New Generation (1986) - pt${i + 1}.mkv`,
      })),
    );
    expect(careBears.versions).toBe(2);
  });

  it("keeps a folder written in the movie template, in place of the movie's own folder, below grouping folders", async () => {
    const settings = settingsWith((s) => (s.templates.movie = "{title} ({year})/{title} ({year}){ext}"));
    const files = ["/movies/Inception.2010.mkv", "/movies/Inception/x.mkv", "/movies/I-L/x.mkv", "/movies/I-L/Inception (2010)/Inception (2010).mkv"];
    const rows = await Promise.all(files.map((file, i) => rowsOf(road, [movie(`k${i}`, "Inception", 2010, file)], settings)));
    expect(rows.map(([row]) => row.proposed)).toEqual([
      "Inception (2010)/Inception (2010).mkv",
      "Inception (2010)/Inception (2010).mkv",
      "I-L/Inception (2010)/Inception (2010).mkv",
      "I-L/Inception (2010)/Inception (2010).mkv",
    ]);
    // A "/" in a value is data, never a folder; a piece of the template is cleaned like a name.
    const [slashed] = await rowsOf(road, [movie("k", "AC/DC: Live", 1992, "/movies/x.mkv")], settings);
    expect(slashed.proposed).toBe("AC-DC- Live (1992)/AC-DC- Live (1992).mkv");
  });

  it.runIf(makeRoad === nativeRoad)(
    "keeps every subtitle tag, so the subtitles of one video never meet on one name",
    async () => {
      const rows = await rowsOf(road, ALL_ITEMS, settingsWith());
      const byId = new Map(rows.map((row) => [row.id, row]));
      expect(byId.get("m1")!.subtitleOperations!.map((op) => op.proposedPath).sort()).toEqual(
        ["English", "en.forced", "pt-BR", "zh-Hans"].map((tags) => `Inception/Inception (2010).${tags}.srt`).sort(),
      );
      expect(byId.get("m10")!.subtitleOperations!.map((op) => op.proposedPath)).toEqual([
        "Care Bears Movie II/Care Bears Movie II- A New Generation (1986) - pt2.en.srt",
      ]);
    },
  );

  it.each(SETTINGS)("with %s, a second run proposes the paths the first one gave, and no two rows meet", async (_, settings) => {
    const first = await rowsOf(road, ALL_ITEMS, settings);
    const sources = first.flatMap((row) => (row.parts ?? [row]).map((video) => video.filePath));
    expect(new Set(sources).size).toBe(sources.length);
    const targets = first
      .filter((row) => !row.flags.includes("duplicate-target"))
      .flatMap((row) => [...(row.parts ?? [row]).map((video) => video.proposed), ...(row.subtitleOperations ?? []).map((op) => op.proposedPath)])
      .map((path) => path.toLowerCase());
    expect(new Set(targets).size).toBe(targets.length);

    const second = await rowsOf(road, itemsAfter(first, ALL_ITEMS), settings);
    const proposals = (rows: PreviewRow[]) => rows.map((row) => ({ id: row.id, proposed: row.proposed, parts: row.parts?.map((part) => part.proposed) }));
    expect(proposals(second)).toEqual(proposals(first));
    // Once renamed, every file already sits where it is proposed.
    for (const row of second) expect(row.filePath.replace(/^\/(movies|tv|music)\//, "")).toBe(row.proposed);
  });
});
