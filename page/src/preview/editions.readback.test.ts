// Editions over two runs, through the page's row building and, when the native side is built, the
// real native commands: the movies and their subtitles are files on a disk, a run's renames are
// applied to it, and the media server then knows each movie's edition as it reads one, from an
// "{edition-…}" token of the path. The next run on those files proposes what the first one did, in
// every edition mode, and no edition that the file or the server named is lost on the way.
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { computeRows, type PreviewRow } from "./rows";
import { DEFAULT_SETTINGS, type UiSettings } from "../base/settingsModel";
import { installFakeBridge } from "../test/fakeBridge";
import { fakeNamingBridge } from "../test/fakeNamingBridge";
import { mapServerRoots, namingRoads, nativeCall, nativeHome, nativeNamingBridge } from "../test/nativeCommands";
import { settingsWith } from "../test/settings";
import { fileNameOf, stemOf } from "../naming/paths";
import type { MoviePreviewItem, NamingBridge } from "../naming/proposal";

const ROOT = "/movies";

/** The files of a library by their server paths. */
type Disk = ReadonlySet<string>;

/** A movie on the disk with the subtitles beside it, and whether the given settings should keep an edition for it. */
interface Source {
  item: MoviePreviewItem;
  /** The subtitles' tags and extensions after the video's stem (".en.srt"). */
  subtitles: string[];
  /** What the proposed path must hold while the edition is kept. */
  edition: RegExp;
  kept: (settings: UiSettings) => boolean;
}

/** The edition the media server knows for a path: the text of its "{edition-…}" token, as it reads one. */
const serverEditionOf = (path: string) => /\{edition-([^}]+)\}/i.exec(path)?.[1] ?? "";

/** A movie as the server lists it, with the edition it read from the path. */
const movie = (ratingKey: string, title: string, year: number, file: string): MoviePreviewItem =>
  ({ type: "movie", ratingKey, title, year, file, plexPath: file, edition: serverEditionOf(file) });

const readsFileNames = (s: UiSettings) => s.movies.editions.createFromFilenames;
const parserOn = (id: string) => (s: UiSettings) => readsFileNames(s) && s.movies.editions.parsers.some((p) => p.id === id && p.enabled);
const always = () => true;

const SOURCES: Source[] = [
  // Tokens the server reads, in the file's name or its folder's.
  { item: movie("p1", "Payback", 1999, "/movies/Payback (1999) {edition-Straight Up}.mkv"), subtitles: [".en.srt"], edition: /\bstraight up\b/i, kept: always },
  // The edition's words also in the movie's own title.
  { item: movie("p12", "Payback: Straight Up", 2006, "/movies/Payback (2006)/Payback (2006) {edition-Straight Up}.mkv"), subtitles: [".en.srt"], edition: /\{edition-straight up\}|\) - straight up/i, kept: always },
  { item: movie("p2", "Oppenheimer", 2023, "/movies/Oppenheimer (2023) {edition-IMAX}.mkv"), subtitles: [], edition: /\bimax\b/i, kept: always },
  {
    item: movie("p3", "Blade Runner", 1982, "/movies/Blade Runner (1982)/Blade Runner (1982) {edition-Final Cut}.mkv"),
    subtitles: [".en.srt", ".pt-BR.forced.srt"],
    edition: /\bfinal cut\b/i,
    kept: always,
  },
  { item: movie("p4", "Alien", 1979, "/movies/Alien (1979) {edition-Director's Cut}/Alien.1979.mkv"), subtitles: [".en.srt"], edition: /director's cut/i, kept: always },
  // The server's own edition title, on a file whose name says nothing of it.
  {
    item: { ...movie("p5", "The Exorcist", 1973, "/movies/The Exorcist (1973)/The.Exorcist.1973.mkv"), edition: "Extended Director's Cut" },
    subtitles: [".en.srt"],
    edition: /director's cut/i,
    kept: always,
  },
  // A token in a form only the page reads, and bare edition words.
  { item: movie("p6", "The Lord of the Rings", 2001, "/movies/The Lord of the Rings (2001) [edition-extended,4k].mkv"), subtitles: [], edition: /extended/i, kept: readsFileNames },
  { item: movie("p7", "Aliens", 1986, "/movies/Aliens.1986.Special.Edition.1080p.mkv"), subtitles: [".en.srt"], edition: /special/i, kept: parserOn("special") },
  { item: movie("p8", "Amadeus", 1984, "/movies/Amadeus (1984)/Amadeus.1984.Directors.Cut.Remastered.mkv"), subtitles: [], edition: /remastered/i, kept: parserOn("remastered") },
  { item: movie("p9", "Uncut Gems", 2019, "/movies/Uncut.Gems.2019.Directors.Cut.mkv"), subtitles: [".en.srt"], edition: /director'?s.cut/i, kept: parserOn("directors-cut") },
  { item: movie("p10", "Dunkirk", 2017, "/movies/Dunkirk.2017.IMAX.2160p.mkv"), subtitles: [], edition: /imax/i, kept: parserOn("imax") },
  // An edition title given by a manual fix (see `withFix`), which a token alone leaves out.
  { item: movie("p11", "Heat", 1995, "/movies/Heat.1995.mkv"), subtitles: [".en.srt"], edition: /director's cut/i, kept: (s) => s.movies.editions.mode !== "preserve" },
];

const withFix = (s: UiSettings) => {
  s.manualFixes = [{ ratingKey: "p11", mediaType: "movie", overrides: { editionTitle: "Extended Director's Cut" }, createdAt: 0 }];
};
const editionSettings = (change: (s: UiSettings) => void) =>
  settingsWith((s) => {
    withFix(s);
    change(s);
  });
const EDITION_TEMPLATE = "{title}[ ({year})]{edition}{ext}";
const NESTED_TEMPLATE = "{title}[ ({year}[ - {edition}])]{ext}";
const FOLDER_TEMPLATE = "{title} ({year})/{title} ({year}){ext}";

// Each edition mode that writes an edition, with the example templates and the switches beside it.
const EDITION_SETTINGS: [string, UiSettings][] = [
  ["tokens preserved (the defaults)", editionSettings(() => {})],
  ["tokens preserved, the nested example template", editionSettings((s) => (s.templates.movie = NESTED_TEMPLATE))],
  ["tokens preserved, not read from file names", editionSettings((s) => (s.movies.editions.createFromFilenames = false))],
  ["expanded", editionSettings((s) => (s.movies.editions.mode = "expand"))],
  [
    "expanded, a folder in the template",
    editionSettings((s) => {
      s.movies.editions.mode = "expand";
      s.templates.movie = FOLDER_TEMPLATE;
    }),
  ],
  [
    "expanded, the nested example template",
    editionSettings((s) => {
      s.movies.editions.mode = "expand";
      s.templates.movie = NESTED_TEMPLATE;
    }),
  ],
  [
    "expanded, one tag, every parser on",
    editionSettings((s) => {
      s.movies.editions.mode = "expand";
      s.movies.editions.createMultipleTags = false;
      s.movies.editions.parsers = DEFAULT_SETTINGS.movies.editions.parsers.map((p) => ({ ...p, enabled: true }));
    }),
  ],
  [
    "expanded, not read from file names",
    editionSettings((s) => {
      s.movies.editions.mode = "expand";
      s.movies.editions.createFromFilenames = false;
    }),
  ],
  [
    "both forms, the example template with an edition",
    editionSettings((s) => {
      s.movies.editions.mode = "both";
      s.templates.movie = EDITION_TEMPLATE;
    }),
  ],
  ["both forms", editionSettings((s) => (s.movies.editions.mode = "both"))],
  [
    "both forms, one tag",
    editionSettings((s) => {
      s.movies.editions.mode = "both";
      s.movies.editions.createMultipleTags = false;
    }),
  ],
];

/** The naming commands and the subtitle preview, over a disk. */
interface Road {
  bridge: NamingBridge;
  /** The subtitle preview's answer for the given files on the disk. */
  preview: (disk: Disk) => (args: Record<string, unknown> | undefined) => unknown;
  /** A subtitle's server path, from the path the preview gave. */
  serverPath: (path: string) => string;
}

const SUBTITLE = /\.(srt|ass|ssa|sub|vtt)$/i;
const folderOf = (path: string) => path.slice(0, path.lastIndexOf("/"));
const scopeOf = (args: Record<string, unknown> | undefined) => (args?.request as { scope: string[] }).scope;

/** The native preview as the page relies on it: the subtitles beginning with a video's stem in its folder. */
function fakeRoad(): Road {
  return {
    bridge: fakeNamingBridge().bridge,
    preview: (disk) => (args) => {
      const scope = scopeOf(args);
      const subtitles = [...disk].filter((path) =>
        scope.some((video) => folderOf(path) === folderOf(video) && fileNameOf(path).startsWith(stemOf(fileNameOf(video))) && SUBTITLE.test(path)),
      );
      return {
        subtitle_operations: subtitles.map((path) => ({ operation_type: "rename", original_path: path, new_path: path })),
        missing_files: scope.filter((video) => !disk.has(video)),
      };
    },
    serverPath: (path) => path,
  };
}

/** The real commands, each disk written out afresh below a private home and mapped from the server's root. */
function nativeRoad(): Road {
  const home = nativeHome();
  const locals: string[] = [];
  return {
    // One process per call is slow: the sanitiser's answers are kept for the whole road.
    bridge: nativeNamingBridge(home),
    preview: (disk) => {
      const local = mkdtempSync(join(home.folder, "disk-"));
      locals.push(local);
      for (const path of disk) {
        const file = join(local, path.slice(ROOT.length));
        mkdirSync(dirname(file), { recursive: true });
        writeFileSync(file, SUBTITLE.test(path) ? "1\n00:00:01,000 --> 00:00:02,000\nHello\n" : "");
      }
      mapServerRoots(home, [{ server_id: "srv", plex_root: ROOT, local_root: local }]);
      return (args) => nativeCall(home, "preview_video_renames", args);
    },
    serverPath: (path) => {
      const local = locals.find((folder) => path.startsWith(`${folder}/`));
      return local ? ROOT + path.slice(local.length) : path;
    },
  };
}

const roads = namingRoads(fakeRoad, nativeRoad);

/** The disk before any run: every source's video and subtitles. */
function diskOf(sources: readonly Source[]): Set<string> {
  const disk = new Set<string>();
  for (const { item, subtitles } of sources) {
    disk.add(item.file);
    const stem = item.file.slice(0, item.file.lastIndexOf("."));
    for (const tags of subtitles) disk.add(stem + tags);
  }
  return disk;
}

async function rowsOf(road: Road, items: readonly MoviePreviewItem[], disk: Disk, settings: UiSettings): Promise<PreviewRow[]> {
  installFakeBridge({ preview_video_renames: road.preview(disk) });
  const context = { settings, libraryType: "movie", libraryKey: "1", libraryFolder: null, libraryRoots: [ROOT], serverId: "srv" };
  return (await computeRows(items, context, () => true, road.bridge))!;
}

/**
 * The disk once the rows' renames are applied, and the items as the server then lists them: at
 * their new paths, with the edition it reads from them.
 */
function applied(road: Road, rows: readonly PreviewRow[], items: readonly MoviePreviewItem[], disk: Disk) {
  const after = new Set(disk);
  const moved = new Map<string, string>();
  for (const row of rows) {
    const moves = [
      [row.filePath, row.proposed],
      ...(row.subtitleOperations ?? []).map((op) => [road.serverPath(op.originalPath), op.proposedPath]),
    ];
    for (const [from, to] of moves) {
      expect(after.delete(from), `${from} is on the disk`).toBe(true);
      after.add(`${ROOT}/${to}`);
      moved.set(from, `${ROOT}/${to}`);
    }
  }
  const listed = items.map((item) => {
    const file = moved.get(item.file) ?? item.file;
    return { ...item, file, plexPath: file, edition: serverEditionOf(file) };
  });
  return { disk: after, items: listed };
}

/** What a run proposes: each row's video and subtitle paths. */
const proposals = (rows: readonly PreviewRow[]) =>
  rows.map((row) => ({ id: row.id, proposed: row.proposed, subtitles: (row.subtitleOperations ?? []).map((op) => op.proposedPath).sort() }));

/** Two runs, the first one's renames applied between them. */
async function twoRuns(road: Road, sources: readonly Source[], settings: UiSettings) {
  const disk = diskOf(sources);
  const items = sources.map((source) => source.item);
  const first = await rowsOf(road, items, disk, settings);
  const next = applied(road, first, items, disk);
  const second = await rowsOf(road, next.items, next.disk, settings);
  return { first, second };
}

// A native command is a process of its own, slow on a loaded machine.
vi.setConfig({ testTimeout: 300_000 });

// Editions written every way, each with the paths it must get and keep.
const EXAMPLES: [string, UiSettings["movies"]["editions"]["mode"], string, string, string[]][] = [
  ["a token of the file name, expanded", "expand", "p1", "Payback/Payback (1999) {edition-Straight Up}.mkv", ["Payback/Payback (1999) {edition-Straight Up}.en.srt"]],
  ["a technical token, expanded", "expand", "p2", "Oppenheimer/Oppenheimer (2023) {edition-IMAX}.mkv", []],
  [
    "the server's edition title, preserved",
    "preserve",
    "p5",
    "The Exorcist (1973)/The Exorcist (1973) {edition-Extended Director's Cut}.mkv",
    ["The Exorcist (1973)/The Exorcist (1973) {edition-Extended Director's Cut}.en.srt"],
  ],
  [
    "a token with subtitles, expanded",
    "expand",
    "p3",
    "Blade Runner (1982)/Blade Runner (1982) {edition-Final Cut}.mkv",
    ["Blade Runner (1982)/Blade Runner (1982) {edition-Final Cut}.en.srt", "Blade Runner (1982)/Blade Runner (1982) {edition-Final Cut}.pt-BR.forced.srt"],
  ],
  ["edition words the parsers read back, expanded", "expand", "p7", "Aliens/Aliens (1986) - Special Edition.mkv", ["Aliens/Aliens (1986) - Special Edition.en.srt"]],
  ["the server's edition title, expanded", "expand", "p5", "The Exorcist (1973)/The Exorcist (1973) {edition-Extended Director's Cut}.mkv", ["The Exorcist (1973)/The Exorcist (1973) {edition-Extended Director's Cut}.en.srt"]],
];

describe.each(roads)("editions kept over two runs, through %s", (_, makeRoad) => {
  const road = makeRoad();

  it.each(EXAMPLES)("%s", async (_, mode, ratingKey, video, subtitles) => {
    const settings = settingsWith((s) => (s.movies.editions.mode = mode));
    const { first, second } = await twoRuns(road, SOURCES.filter((source) => source.item.ratingKey === ratingKey), settings);
    expect(proposals(first)).toEqual([{ id: ratingKey, proposed: video, subtitles }]);
    expect(proposals(second)).toEqual(proposals(first));
    expect(first[0].status).toBe("good");
  });

  it.each(EDITION_SETTINGS)("with editions %s, a second run proposes the videos' and subtitles' paths of the first, each edition kept", async (_, settings) => {
    const { first, second } = await twoRuns(road, SOURCES, settings);
    expect(first.filter((row) => row.status !== "good").map((row) => [row.id, row.status, row.flags])).toEqual([]);
    const byId = new Map(first.map((row) => [row.id, row]));
    const dropped = SOURCES.filter((source) => source.kept(settings) && !source.edition.test(byId.get(source.item.ratingKey)!.proposed));
    expect(dropped.map((source) => [source.item.ratingKey, byId.get(source.item.ratingKey)!.proposed])).toEqual([]);

    expect(proposals(second)).toEqual(proposals(first));
    // Once renamed, every file already sits where it is proposed.
    for (const row of second) {
      expect(row.filePath).toBe(`${ROOT}/${row.proposed}`);
      for (const op of row.subtitleOperations ?? []) expect(road.serverPath(op.originalPath)).toBe(`${ROOT}/${op.proposedPath}`);
    }
  });
});
