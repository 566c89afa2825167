import { describe, expect, test } from "vitest";
import type { MoviePreviewItem, EpisodePreviewItem } from "../naming/proposal";
import { settingsWith } from "../test/settings";
import { manualFixFromFields } from "./manualFix";
import { buildPreviewSnapshot } from "./snapshot";

describe("the preview snapshot", () => {
  test("members in order, only the named settings, absent members left out", () => {
    const settings = settingsWith((s) => {
      s.manualFixes = [{ ratingKey: "1", mediaType: "movie", overrides: { title: "X" }, createdAt: 1 }];
    });
    const movie: MoviePreviewItem = { type: "movie", ratingKey: "1", title: "Film", file: "/data/Film.mkv", year: 2001 };
    const snapshot = buildPreviewSnapshot({
      server: { name: "Den", address: "http://127.0.0.1:32400" },
      library: { key: "1", title: "Movies", type: "movie" },
      currentShow: undefined,
      page: 2,
      pageSize: 25,
      statusFilter: "all",
      searchQuery: "fi ",
      selectedSeason: undefined,
      availableSeasons: [],
      settings,
      displayRows: [
        { id: "1", kind: "movie", status: "good", flags: [], filePath: "/data/Film.mkv", proposed: "Film (2001).mkv", metadata: movie },
        { id: "2", kind: "movie", status: "error", flags: ["invalid-chars"], filePath: "/data/B.mkv", proposed: "B.mkv" },
      ],
    }) as Record<string, any>;
    expect(Object.keys(snapshot)).toEqual([
      "server",
      "library",
      "currentShow",
      "page",
      "pageSize",
      "statusFilter",
      "searchQuery",
      "selectedSeason",
      "availableSeasons",
      "settings",
      "preview",
    ]);
    expect(snapshot.currentShow).toBeNull();
    expect(snapshot.selectedSeason).toBeNull();
    expect(Object.keys(snapshot.settings)).toEqual(["general", "templates", "movies", "tv", "music", "misc"]);
    expect(Object.keys(snapshot.settings.general)).toEqual(["encoding", "conflictHandling", "safety"]);
    expect(JSON.stringify(snapshot)).not.toContain("manualFixes");
    expect(snapshot.preview.total_rows).toBe(2);
    expect(snapshot.preview.rows[0]).toEqual({
      id: "1",
      kind: "movie",
      status: "good",
      flags: [],
      filePath: "/data/Film.mkv",
      proposed: "Film (2001).mkv",
      metadata: { type: "movie", ratingKey: "1", title: "Film" },
    });
    expect(Object.keys(snapshot.preview.rows[0])).toEqual(["id", "kind", "status", "flags", "filePath", "proposed", "metadata"]);
    expect(snapshot.preview.rows[1].metadata).toBeNull();
  });

  test("a track's title stands in for a missing one; episode numbers come along", () => {
    const episode: EpisodePreviewItem = { type: "episode", ratingKey: "7", title: "Pilot", showTitle: "Show", season: 1, index: 2, file: "/tv/e.mkv" };
    const snapshot = buildPreviewSnapshot({
      server: { name: "Den", address: "127.0.0.1" },
      library: { key: "2", title: "TV", type: "show" },
      currentShow: { ratingKey: "s1", title: "Show" },
      page: 1,
      pageSize: 25,
      statusFilter: "good",
      searchQuery: "",
      selectedSeason: "all",
      availableSeasons: [1, 2],
      settings: settingsWith(),
      displayRows: [
        { id: "7", kind: "episode", status: "good", flags: [], filePath: "/tv/e.mkv", proposed: "e.mkv", metadata: episode },
        {
          id: "8",
          kind: "music",
          status: "good",
          flags: [],
          filePath: "/m/t.flac",
          proposed: "t.flac",
          metadata: { type: "music", ratingKey: "8", artist: "A", album: "B", track: "Song", file: "/m/t.flac" },
        },
      ],
    }) as Record<string, any>;
    expect(snapshot.currentShow).toEqual({ ratingKey: "s1", title: "Show" });
    expect(snapshot.selectedSeason).toBe("all");
    expect(snapshot.preview.rows[0].metadata).toEqual({ type: "episode", ratingKey: "7", title: "Pilot", showTitle: "Show", season: 1, index: 2 });
    expect(snapshot.preview.rows[1].metadata).toEqual({ type: "music", ratingKey: "8", title: "Song" });
  });
});

describe("the manual fix of a save", () => {
  const movie = { id: "55", kind: "movie", metadata: { type: "movie", ratingKey: "55", title: "Film", file: "/f.mkv", year: 2008 } as MoviePreviewItem };

  test("fields as they stand are stored; empty ones are left out", () => {
    expect(manualFixFromFields(movie, { "edit-title": "Film", "edit-year": "2009", "edit-edition": "" }, 5)).toEqual({
      ratingKey: "55",
      mediaType: "movie",
      overrides: { title: "Film", year: 2009 },
      createdAt: 5,
    });
  });

  test.each([
    ["every field empty", { "edit-title": "", "edit-year": "", "edit-edition": "" }],
    ["a year that is not a number", { "edit-year": "soon" }],
  ])("%s stores nothing", (_, values) => {
    expect(manualFixFromFields(movie, values)).toBeNull();
  });

  test("numbers are read from the start of the text; 0 is a value", () => {
    const episode = { id: "7", kind: "episode", metadata: { type: "episode", ratingKey: "7", title: "T", showTitle: "S", file: "/e.mkv" } as EpisodePreviewItem };
    expect(manualFixFromFields(episode, { "edit-season": "0", "edit-episode": "12b", "edit-show-title": "Show" }, 1)?.overrides).toEqual({
      showTitle: "Show",
      season: 0,
      episode: 12,
    });
  });

  test("a row without metadata stores nothing", () => {
    expect(manualFixFromFields({ id: "1", kind: "movie" }, { "edit-title": "X" })).toBeNull();
  });
});
