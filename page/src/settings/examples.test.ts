import { describe, expect, it } from "vitest";
import { settingsWith } from "../test/settings";
import {
  alphaRangeOf,
  collectionLines,
  detectionFeatures,
  editionLines,
  episodeLines,
  folderStructureLines,
  musicLines,
  structureFeatures,
  tvStructureLines,
} from "./examples";
import type { UiSettings } from "../base/settingsModel";

const movies = (change: (m: UiSettings["movies"]) => void) => settingsWith((s) => change(s.movies)).movies;
const tv = (change: (t: UiSettings["tv"]) => void = () => {}) => settingsWith((s) => change(s.tv)).tv;
const DEFAULT_EPISODE = settingsWith().templates.episode;

describe("folder structure panel", () => {
  it.each([
    ["alpha, articles ignored", { folderStructure: "alpha" }, 0, "M/The Matrix"],
    ["alpha, articles included", { folderStructure: "alpha", alphaArticleHandling: "include" }, 0, "T/The Matrix"],
    ["an article needs the blank after it", { folderStructure: "alpha" }, 1, "A/Avatar: The Way of Water"],
    ["ranges, articles ignored", { folderStructure: "alpha_ranges" }, 4, "I-L/An Inconvenient Truth"],
    ["ranges, articles included", { folderStructure: "alpha_ranges", alphaArticleHandling: "include" }, 4, "A-D/An Inconvenient Truth"],
    ["ranges, the last one", { folderStructure: "alpha_ranges" }, 0, "M-P/The Matrix"],
    ["decade with the year prefix", { folderStructure: "year_decade", chronologicalPrefix: "year" }, 2, "2020s/2021 - Dune"],
    ["decade", { folderStructure: "year_decade" }, 0, "1990s/The Matrix"],
    ["genre", { folderStructure: "genre" }, 4, "Documentary/An Inconvenient Truth"],
    ["own folder", { folderStructure: "none" }, 0, "The Matrix/The Matrix"],
    ["own folder with the collection-order prefix", { chronologicalPrefix: "collection_order" }, 0, "The Matrix/1999 - The Matrix"],
    ["preserve existing ignores the structure", { folderStructure: "alpha", folderStructureBehavior: "preserve_existing" }, 0, "The Matrix"],
    ["reorganize all as intelligent", { folderStructure: "alpha", folderStructureBehavior: "reorganize_all" }, 2, "D/Dune"],
    ["an unknown structure", { folderStructure: "by_mood" }, 0, ""],
    ["an unknown structure takes no prefix", { folderStructure: "by_mood", chronologicalPrefix: "year" }, 0, ""],
  ])("%s", (_, change, line, expected) => {
    expect(folderStructureLines(movies((m) => Object.assign(m, change)))[line]).toBe(expected);
  });

  it("letters map to their range folder, Y and Z too", () => {
    const letters = ["A", "D", "E", "H", "I", "L", "M", "P", "Q", "T", "U", "X", "Y", "Z", "Other"];
    expect(letters.map(alphaRangeOf)).toEqual(["A-D", "A-D", "E-H", "E-H", "I-L", "I-L", "M-P", "M-P", "Q-T", "Q-T", "U-Z", "U-Z", "U-Z", "U-Z", "Other"]);
  });

  it("none without a folder per movie gives the bare titles", () => {
    expect(folderStructureLines(movies((m) => (m.ownFolderPerMovie = false)))).toEqual([
      "The Matrix",
      "Avatar: The Way of Water",
      "Dune",
      "Blade Runner 2049",
      "An Inconvenient Truth",
    ]);
  });
});

describe("collections panel", () => {
  it.each([
    ["original", "Star Wars Collection/Star Wars: A New Hope (1977).mkv"],
    ["prefix_", "_Star Wars Collection/Star Wars: A New Hope (1977).mkv"],
    ["prefix_collection", "Collection - Star Wars Collection/Star Wars: A New Hope (1977).mkv"],
    ["suffix_collection", "Star Wars Collection (Collection)/Star Wars: A New Hope (1977).mkv"],
  ])("naming %s", (naming, first) => {
    const lines = collectionLines(movies((m) => (m.collections.naming = naming)));
    expect(lines[0]).toBe(first);
    expect(lines[2]).toBe("The Matrix (1999).mkv");
  });

  it("2+ gives the same lines as always; disabled gives bare files", () => {
    expect(collectionLines(movies((m) => (m.collections.mode = "if2plus")))).toEqual(collectionLines(movies(() => {})));
    expect(collectionLines(movies((m) => (m.collections.enabled = false)))).toEqual([
      "Star Wars: A New Hope (1977).mkv",
      "Star Wars: Empire Strikes Back (1980).mkv",
      "The Matrix (1999).mkv",
      "Blade Runner (1982).mkv",
    ]);
  });
});

describe("editions panel", () => {
  it("both with every id", () => {
    const lines = editionLines(
      movies((m) => {
        m.editions.mode = "both";
        m.ids = "auto_append_all";
      }),
    );
    expect(lines).toEqual([
      "The Matrix (1999) - Extended Edition {edition-extended} {imdb-tt0133093} {tmdb-603}.mkv",
      "Blade Runner (1982) - Director's Cut {edition-directors-cut} {imdb-tt0083658} {tvdb-78}.mkv",
      "Alien (1979) - Theatrical Cut {edition-theatrical} {imdb-tt0078748} {tmdb-348}.mkv",
      "Dune (2021) - Extended Edition {edition-extended} {imdb-tt1160419} {tmdb-438631}.mkv",
    ]);
  });

  it.each([
    ["preserve", "preserve", 3, "Dune (2021) {edition-extended} {imdb-tt1160419}.mkv"],
    ["preserve", "preserve", 0, "The Matrix (1999) {edition-extended}.mkv"],
    ["expand", "none", 1, "Blade Runner (1982) - Director's Cut.mkv"],
    ["none", "none", 3, "Dune (2021).mkv"],
    ["stacked", "keep", 2, "Alien (1979).mkv"],
  ])("mode %s, ids %s", (mode, ids, line, expected) => {
    const lines = editionLines(
      movies((m) => {
        m.editions.mode = mode;
        m.ids = ids;
      }),
    );
    expect(lines[line]).toBe(expected);
  });
});

describe("TV structure panel", () => {
  it.each([
    ["season folders", {}, ["Breaking Bad/Season 01/Breaking Bad - S01E01 - Pilot.mkv", "The Office/Season 02/The Office - S02E01 - The Dundies.mkv"]],
    ["no season folders", { seasonFolders: false }, ["Breaking Bad - S01E01 - Pilot.mkv", "The Office - S02E01 - The Dundies.mkv"]],
    ["mini-series as movies", { treatMiniSeriesAsTv: false }, ["Breaking Bad/Season 01/Breaking Bad - S01E01 - Pilot.mkv", "The Office/The Dundies.mkv"]],
  ])("%s", (_, change, [first, mini]) => {
    const lines = tvStructureLines(tv((t) => Object.assign(t, change)));
    expect([lines[0], lines[2]]).toEqual([first, mini]);
  });
});

describe("TV episode panel", () => {
  it("default template and settings", () => {
    expect(episodeLines(tv(), DEFAULT_EPISODE)).toEqual([
      "Breaking Bad {tvdb-377543}/Season 01/Breaking Bad - S01E01 - Pilot{ext}",
      "Stranger Things {tvdb-377543}/Season 03/Stranger Things - S03E08 - The Battle of Starcourt{ext}",
      "The Office {tvdb-377543}/Season 02/The Office - S02E01 - The Dundies{ext}",
      "Attack on Titan {tvdb-377543}/Season 00/Attack on Titan - S00E01 - OVA 1{ext}",
      "Doctor Who {tvdb-377543}/Season 08/Doctor Who - S08E01 - Deep Breath (Episodes 1-2){ext}",
      "Game of Thrones {tvdb-377543}/Season 08/Game of Thrones - S08E06 - The Iron Throne{ext} [CUT]",
    ]);
  });

  it("ids none removes every id reference of the template", () => {
    const template = "{showTitle} ({year}){imdb}{imdb-tt9}{thetvdb}{tmdb}{ids} - {title}";
    const lines = episodeLines(tv((t) => (t.ids = "none")), template);
    expect(lines[0]).toBe("Breaking Bad/Season 01/Breaking Bad (2008) - Pilot");
    for (const line of lines) expect(line).not.toMatch(/\{(imdb|thetvdb|tmdb|ids)/);
  });

  it("kept ids stay as written; widths default to two; always-add appends the sample ids", () => {
    const lines = episodeLines(
      tv((t) => Object.assign(t, { ids: "auto_append_all", seasonFolders: false, detectOVAsSeason00: false, normalizeMultiEpisode: false, detectCuts: false })),
      "{showTitle} {season}x{episode:03} {title} {imdb} {foo}",
    );
    expect(lines[3]).toBe("Attack on Titan/Attack on Titan 01x001 OVA 1 {imdb} {foo} {imdb-tt1234567} {tvdb-123456}");
    expect(lines[4]).toBe("Doctor Who/Doctor Who 08x001 Deep Breath {imdb} {foo} {imdb-tt1234567} {tvdb-123456}");
    expect(lines[5]).not.toContain("[CUT]");
  });

  it("the feature lists follow the switches and the ids", () => {
    expect(detectionFeatures(tv())).toEqual([
      "• OVAs/Specials → Season 00",
      "• Multi-episode normalization",
      "• Cut/edition detection",
      "• Episode count validation",
    ]);
    expect(detectionFeatures(tv((t) => Object.assign(t, { detectOVAsSeason00: false, detectCuts: false })))).toEqual([
      "• Multi-episode normalization",
      "• Episode count validation",
    ]);
    expect(structureFeatures(tv())).toEqual(["• Season folders", "• IDs in folder names"]);
    expect(structureFeatures(tv((t) => Object.assign(t, { seasonFolders: false, treatMiniSeriesAsTv: false, ids: "auto_append_all" })))).toEqual([
      "• No season folders (episodes in series folder)",
      "• Mini-series as movies",
      "• IDs in filenames",
    ]);
    expect(structureFeatures(tv((t) => (t.ids = "none")))[1]).toBe("• No IDs");
    expect(structureFeatures(tv((t) => (t.ids = "other")))).toEqual(["• Season folders"]);
  });
});

describe("music panel", () => {
  it.each([
    ["defaults", {}, "Orla Venn/Kind of Blue/02 - So What.mp3"],
    ["flat, numbered", { formatAAT: false }, "02 - So What.mp3"],
    ["flat, title only", { formatAAT: false, normalizeTrackNumbers: false }, "So What.mp3"],
    ["disc folders never apply to disc 1", { discSubfolders: true }, "Orla Venn/Kind of Blue/02 - So What.mp3"],
  ])("%s", (_, change, second) => {
    expect(musicLines(settingsWith((s) => Object.assign(s.music, change)).music)[1]).toBe(second);
  });
});
