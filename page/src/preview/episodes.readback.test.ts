// Episode files named so the media server reads back every episode in its place, through the
// page's row building from the server's own elements, against the fakes and, when the native side
// is built, the real native commands: files holding runs of episodes in each spelling (numbers of
// up to four digits, never a resolution or a year), episodes whose own titles or release names say
// "special", a show called "Extras". A second run on the files where the first one put them (moved
// on disk with their subtitles) proposes the same paths and the same subtitle paths.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { computeRows, type PreviewRow, type RowContext } from "./rows";
import { itemsOfElements } from "./items";
import type { UiSettings } from "../base/settingsModel";
import { installFakeBridge } from "../test/fakeBridge";
import { fakeNamingBridge } from "../test/fakeNamingBridge";
import { mapServerRoots, namingRoads, nativeCall, nativeHome, nativeNamingBridge } from "../test/nativeCommands";
import { settingsWith } from "../test/settings";
import { parseEpisodeFromFilename } from "../naming/paths";
import type { NamingBridge, PreviewItem } from "../naming/proposal";

/** One file as the server lists it: once per episode it holds ([season, episode, title]). */
interface Listed {
  show: string;
  file: string;
  episodes: [number, number, string][];
}

/** The server's elements for one file, one per episode, each with its own rating key. */
const elementsOf = ({ file, episodes }: Listed, key: string) =>
  episodes.map(([season, index, title], i) => ({
    ratingKey: `${key}.${i}`,
    title,
    parentIndex: season,
    index,
    Media: [{ Part: [{ file }] }],
  }));

const itemsOf = (listed: readonly Listed[], key: (i: number) => string): PreviewItem[] =>
  listed.flatMap((entry, i) => itemsOfElements(elementsOf(entry, key(i)), "episode", entry.show));

// [what, the file as listed, the path proposed, its flags]. The row is the lowest episode's.
const CASES: [string, Listed, string, string[]][] = [
  // Runs of episodes: the server listing each, or only the first (the name then tells the rest).
  [
    "three episodes joined, each listed",
    { show: "Lost", file: "/tv/Lost/Season 04/Lost.S04E12E13E14.mkv", episodes: [[4, 13, "Home (2)"], [4, 12, "Home (1)"], [4, 14, "Home (3)"]] },
    "Lost/Season 04/Lost - S04E12-E14 - Home (1) (Episodes 12-14).mkv",
    ["multi-episode-normalized"],
  ],
  [
    "three episodes, dashes and E",
    { show: "The Pacific", file: "/tv/The Pacific/Season 01/The.Pacific.S01E01-E02-E03.mkv", episodes: [[1, 1, "Guadalcanal/Leckie"]] },
    "The Pacific/Season 01/The Pacific - S01E01-E03 - Guadalcanal-Leckie (Episodes 1-3).mkv",
    ["multi-episode-normalized"],
  ],
  [
    "three digits, already a range",
    { show: "Coronation Street", file: "/tv/Coronation Street/Season 61/Coronation.Street.S61E120-E121.mkv", episodes: [[61, 120, "Episode 120"]] },
    "Coronation Street/Season 61/Coronation Street - S61E120-E121 - Episode 120 (Episodes 120-121).mkv",
    ["multi-episode-normalized", "high-episode-number"],
  ],
  ...(
    [
      ["E joined", "Fargo.S02E01E02E03E04", 1, "E01-E04", "1-4"],
      ["dash and E", "Fargo.S02E05-E06-E07-E08", 5, "E05-E08", "5-8"],
      ["bare dashes", "Fargo.S02E09-10-11-12", 9, "E09-E12", "9-12"],
    ] as const
  ).map(([spelling, name, first, range, episodes]): [string, Listed, string, string[]] => [
    `four episodes, ${spelling}`,
    { show: "Fargo", file: `/tv/Fargo/Season 02/${name}.mkv`, episodes: [[2, first, `Part ${first}`]] },
    `Fargo/Season 02/Fargo - S02${range} - Part ${first} (Episodes ${episodes}).mkv`,
    ["multi-episode-normalized"],
  ]),
  ...(
    [
      ["three digits, E joined", "One.Piece.S01E101E102", 101, "E101-E102", "101-102"],
      ["three digits, dash and E", "One.Piece.S01E103-E104", 103, "E103-E104", "103-104"],
      ["three digits, bare dash", "One.Piece.S01E105-106", 105, "E105-E106", "105-106"],
      ["four episodes of three digits", "One.Piece.S01E107E108E109E110", 107, "E107-E110", "107-110"],
      ["three digits to four", "One.Piece.S01E999-E1000", 999, "E999-E1000", "999-1000"],
    ] as const
  ).map(([what, name, first, range, episodes]): [string, Listed, string, string[]] => [
    what,
    { show: "One Piece", file: `/tv/One Piece/Season 01/${name}.mkv`, episodes: [[1, first, `Chapter ${first}`]] },
    `One Piece/Season 01/One Piece - S01${range} - Chapter ${first} (Episodes ${episodes}).mkv`,
    ["multi-episode-normalized", "high-episode-number"],
  ]),
  [
    "a name of one episode the server lists twice",
    { show: "One Piece", file: "/tv/One Piece/Season 01/One.Piece.S01E111.mkv", episodes: [[1, 112, "Chapter 112"], [1, 111, "Chapter 111"]] },
    "One Piece/Season 01/One Piece - S01E111-E112 - Chapter 111 (Episodes 111-112).mkv",
    ["multi-episode-normalized", "high-episode-number"],
  ],
  // A dash and a number that is no episode.
  ["a resolution", { show: "Lost", file: "/tv/Lost/Season 01/Lost.S01E01-720p.mkv", episodes: [[1, 1, "Pilot (1)"]] }, "Lost/Season 01/Lost - S01E01 - Pilot (1).mkv", []],
  ["a bare resolution", { show: "Lost", file: "/tv/Lost/Season 01/Lost.S01E02-1080.HDTV.mkv", episodes: [[1, 2, "Pilot (2)"]] }, "Lost/Season 01/Lost - S01E02 - Pilot (2).mkv", []],
  ["a year", { show: "Lost", file: "/tv/Lost/Season 01/Lost.S01E03-2019.mkv", episodes: [[1, 3, "Tabula Rasa"]] }, "Lost/Season 01/Lost - S01E03 - Tabula Rasa.mkv", []],
  // Specials: the release name's words count, the episode's own title's never.
  ["titled Special", { show: "Lost", file: "/tv/Lost/Season 01/Lost.S01E14.720p.HDTV.mkv", episodes: [[1, 14, "Special"]] }, "Lost/Season 01/Lost - S01E14 - Special.mkv", []],
  [
    "titled Christmas Special",
    { show: "Ghosts", file: "/tv/Ghosts/Season 02/Ghosts.S02E07.Christmas.Special.1080p.mkv", episodes: [[2, 7, "Christmas Special"]] },
    "Ghosts/Season 02/Ghosts - S02E07 - Christmas Special.mkv",
    [],
  ],
  [
    "titled Special Education",
    { show: "Glee", file: "/tv/Glee/Season 02/Glee.S02E09.Special.Education.720p.mkv", episodes: [[2, 9, "Special Education"]] },
    "Glee/Season 02/Glee - S02E09 - Special Education.mkv",
    [],
  ],
  [
    "a release name that says Halloween Special",
    { show: "The Simpsons", file: "/tv/The Simpsons/Season 05/The.Simpsons.S05E05.Treehouse.of.Horror.IV.Halloween.Special.mkv", episodes: [[5, 5, "Treehouse of Horror IV"]] },
    "The Simpsons/Season 00/The Simpsons - S00E05 - Treehouse of Horror IV.mkv",
    ["ova-detected"],
  ],
  [
    "a release name that says Christmas Special",
    { show: "Doctor Who", file: "/tv/Doctor Who (2005)/Doctor.Who.S04E14.Christmas.Special.mkv", episodes: [[4, 14, "The Next Doctor"]] },
    "Doctor Who {2005}/Season 00/Doctor Who - S00E14 - The Next Doctor.mkv",
    ["ova-detected"],
  ],
  [
    "an OVA",
    { show: "Attack on Titan", file: "/tv/Attack on Titan/Attack.on.Titan.OVA.S01E01.mkv", episodes: [[1, 1, "Ilse's Notebook"]] },
    "Attack on Titan/Season 00/Attack on Titan - S00E01 - Ilse's Notebook.mkv",
    ["ova-detected"],
  ],
  [
    "a release name that says Extras",
    { show: "Sherlock", file: "/tv/Sherlock/Season 02/Sherlock.S02E04.Extras.mkv", episodes: [[2, 4, "Unlocking Sherlock"]] },
    "Extras/Sherlock - S00E04 - Unlocking Sherlock.mkv",
    ["ova-detected", "moved-to-extras"],
  ],
  [
    "two episodes, a special by the release name",
    { show: "The Simpsons", file: "/tv/The Simpsons/Season 06/The.Simpsons.S06E06E07.Halloween.Special.mkv", episodes: [[6, 6, "Treehouse of Horror V"], [6, 7, "Bart's Girlfriend"]] },
    "The Simpsons/Season 00/The Simpsons - S00E06-E07 - Treehouse of Horror V (Episodes 6-7).mkv",
    ["ova-detected", "multi-episode-normalized"],
  ],
  // A show called "Extras" is no extras folder.
  [
    "a show called Extras",
    { show: "Extras", file: "/tv/Extras/Season 01/Extras.S01E01.Ben.Stiller.mkv", episodes: [[1, 1, "Ben Stiller"]] },
    "Extras/Season 01/Extras - S01E01 - Ben Stiller.mkv",
    [],
  ],
];

// The recorded page of a real server's episodes (South Park S20 and S21, Lost S6), as it lists them.
const RECORDED = JSON.parse(
  readFileSync(join(__dirname, "../../../tests/fixtures/plex/section_all/plex-api-spec__episodes_type4_page_offset12_size24_of479.json"), "utf8"),
).MediaContainer.Metadata as { grandparentTitle: string }[];
const recordedItems = (): PreviewItem[] =>
  ["South Park", "Lost"].flatMap((show) => itemsOfElements(RECORDED.filter((e) => e.grandparentTitle === show) as never[], "episode", show));

const ROOTS = ["/tv", "/mnt/TV_2", "/mnt/TV_3"];

/** Subtitles laid beside some of the videos: [video, the subtitle's name after the video's stem]. */
const SUBTITLED: [string, string][] = [
  ["/tv/Lost/Season 04/Lost.S04E12E13E14.mkv", ".en.srt"],
  ["/tv/Coronation Street/Season 61/Coronation.Street.S61E120-E121.mkv", ".en.forced.srt"],
  ["/tv/Lost/Season 01/Lost.S01E14.720p.HDTV.mkv", ".pt-BR.srt"],
  ["/tv/The Simpsons/Season 05/The.Simpsons.S05E05.Treehouse.of.Horror.IV.Halloween.Special.mkv", ".en.srt"],
  ["/mnt/TV_3/South Park (1997)/Season 21/South Park - S21E03.mkv", ".en.sdh.srt"],
  ["/tv/Extras/Season 01/Extras.S01E01.Ben.Stiller.mkv", ".en.srt"],
];

interface Road {
  bridge: NamingBridge;
  preview: (args: Record<string, unknown> | undefined) => unknown;
  /** Lays the files the items name (and their subtitles) on a fresh disk, where there is one. */
  lay: (items: readonly PreviewItem[]) => void;
  /** Moves every video and subtitle of the rows where they propose, as applying them would. */
  move: (rows: readonly PreviewRow[]) => void;
}

function fakeRoad(): Road {
  return { bridge: fakeNamingBridge().bridge, preview: () => ({ subtitle_operations: [] }), lay: () => {}, move: () => {} };
}

function nativeRoad(): Road {
  const home = nativeHome();
  const bridge = nativeNamingBridge(home);
  let disk = "";
  let laid = 0;
  const local = (server: string) => join(disk, server);
  const rootOf = (server: string) => ROOTS.find((root) => server.startsWith(`${root}/`))!;
  const put = (path: string, text: string) => {
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
  };
  const moveTo = (from: string, to: string) => {
    mkdirSync(dirname(to), { recursive: true });
    renameSync(from, to);
  };
  return {
    bridge,
    preview: (args) => nativeCall(home, "preview_video_renames", args),
    lay(items) {
      disk = join(home.folder, `disk${++laid}`);
      const mappings = ROOTS.map((root) => ({ server_id: "srv", plex_root: root, local_root: local(root) }));
      mapServerRoots(home, mappings);
      for (const item of items) put(local(item.file), "video");
      for (const [video, tags] of SUBTITLED) put(local(video.replace(/\.mkv$/, tags)), "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    },
    move(rows) {
      for (const row of rows) {
        const root = rootOf(row.filePath);
        moveTo(local(row.filePath), local(`${root}/${row.proposed}`));
        for (const op of row.subtitleOperations ?? []) moveTo(op.originalPath, local(`${root}/${op.proposedPath}`));
      }
    },
  };
}

const context = (settings: UiSettings): RowContext => ({
  settings,
  libraryType: "show",
  libraryKey: "2",
  libraryFolder: null,
  libraryRoots: ROOTS,
  serverId: "srv",
});

async function rowsOf(road: Road, items: readonly PreviewItem[], settings: UiSettings): Promise<PreviewRow[]> {
  installFakeBridge({ preview_video_renames: road.preview });
  return (await computeRows(items, context(settings), () => true, road.bridge))!;
}

/**
 * The items as the server lists them once the files carry their new names: with its own numbers
 * still, or with the season read back from the new name ("S00E05" is a special).
 */
function itemsAfter(rows: readonly PreviewRow[], items: readonly PreviewItem[], readsSeason: boolean): PreviewItem[] {
  const moved = new Map(rows.map((row) => [row.filePath, `${ROOTS.find((root) => row.filePath.startsWith(`${root}/`))}/${row.proposed}`]));
  return items.map((item) => {
    const file = moved.get(item.file) ?? item.file;
    const next = { ...item, file, plexPath: file } as PreviewItem;
    if (readsSeason && next.type === "episode") next.season = next.parentIndex = parseEpisodeFromFilename(file).season ?? next.season;
    return next;
  });
}

const allItems = () => [...itemsOf(CASES.map(([, listed]) => listed), (i) => `c${i}`), ...recordedItems()];

// The defaults; the example template with a year; the show folder from the title, no season folders.
const SETTINGS: [string, UiSettings][] = [
  ["the defaults", settingsWith()],
  ["the example template with a year", settingsWith((s) => (s.templates.episode = "{showTitle} - S{season:02}E{episode:02}[ ({year})] - {title}{ext}"))],
  [
    "the show folder from the title, no season folders",
    settingsWith((s) => {
      s.tv.ids = "none";
      s.tv.seasonFolders = false;
    }),
  ],
];

const roads = namingRoads(fakeRoad, nativeRoad);

// A native command is a process of its own, slow on a loaded machine.
vi.setConfig({ testTimeout: 300_000 });

describe.each(roads)("episode files keep every episode in its place, through %s", (_, makeRoad) => {
  const road = makeRoad();

  it("names each file as the server reads back each of its episodes, one row per file", async () => {
    const items = allItems();
    road.lay(items);
    const rows = await rowsOf(road, items, settingsWith());
    const byFile = new Map(rows.map((row) => [row.filePath, row]));
    expect(rows).toHaveLength(byFile.size);
    // A merged row carries the flags of all its episodes, in the order they were listed.
    const seen = CASES.map(([what, { file }]) => [what, byFile.get(file)?.proposed, [...(byFile.get(file)?.flags ?? [])].sort()]);
    expect(seen).toEqual(CASES.map(([what, , proposed, flags]) => [what, proposed, [...flags].sort()]));
    // The row of a file of several episodes is its lowest episode's.
    expect(byFile.get(CASES[0][1].file)!.metadata).toMatchObject({ index: 12, title: "Home (1)" });

    const southPark = byFile.get("/mnt/TV_3/South Park (1997)/Season 21/South Park - S21E03.mkv")!;
    expect(southPark).toMatchObject({ proposed: "South Park {1997}/Season 21/South Park - S21E03 - Holiday Special.mkv", flags: [] });
    expect(byFile.get("/mnt/TV_2/Lost (2004)/Season 06/Lost - S06E01-E02.mkv")!.proposed).toBe(
      "Lost {2004}/Season 06/Lost - S06E01-E02 - LA X (1) (Episodes 1-2).mkv",
    );
    expect(rows.filter((row) => row.status === "error").map((row) => [row.filePath, row.flags])).toEqual([]);
  });

  it.each(SETTINGS.flatMap(([name, settings]) => [true, false].map((reads): [string, string, UiSettings, boolean] => [name, reads ? "reads the season back from the new name" : "keeps its own numbers", settings, reads])))(
    "with %s, when the server %s, a second run proposes the same paths and subtitle paths",
    async (_, __, settings, readsSeason) => {
      const items = allItems();
      road.lay(items);
      const first = await rowsOf(road, items, settings);
      expect(first.filter((row) => row.status === "error").map((row) => [row.filePath, row.flags])).toEqual([]);
      road.move(first);

      const second = await rowsOf(road, itemsAfter(first, items, readsSeason), settings);
      const proposals = (rows: PreviewRow[]) =>
        rows.map((row) => ({ id: row.id, proposed: row.proposed, subtitles: (row.subtitleOperations ?? []).map((op) => op.proposedPath) }));
      expect(proposals(second)).toEqual(proposals(first));
      for (const row of second) expect(row.filePath.slice(ROOTS.find((root) => row.filePath.startsWith(`${root}/`))!.length + 1)).toBe(row.proposed);
      if (makeRoad === nativeRoad) expect(first.flatMap((row) => row.subtitleOperations ?? [])).toHaveLength(SUBTITLED.length);
    },
  );
});
