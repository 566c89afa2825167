import { describe, expect, it } from "vitest";
import { availableSeasonsOf, displayRowsOf, filterRows, seasonInForce, type SeasonChoice } from "./filter";
import type { PreviewRow } from "./rows";

const episode = (id: string, season?: number): PreviewRow => ({
  id,
  kind: "episode",
  filePath: `/tv/Show/${id}.mkv`,
  plexPath: `/tv/Show/${id}.mkv`,
  proposed: `Show/${id}.mkv`,
  status: "good",
  flags: [],
  metadata: { type: "episode", ratingKey: id, file: `/tv/Show/${id}.mkv`, showTitle: "Show", title: id, ...(season === undefined ? {} : { season }) },
});

const shown = (rows: PreviewRow[], chosen: SeasonChoice) => {
  const season = seasonInForce(chosen, availableSeasonsOf(rows));
  return filterRows(rows, { text: "", status: "all", libraryType: "show", roots: ["/tv"], season }).map((row) => row.id);
};

describe("the season filter", () => {
  it.each([
    ["seasons 2 and 3: season 2 first", [episode("a", 3), episode("b", 2), episode("c", 2), episode("d")], null, ["b", "c"]],
    ["only season 4: its rows", [episode("a", 4), episode("b", 4)], null, ["a", "b"]],
    ["no row with a season: every row", [episode("a"), episode("b")], null, ["a", "b"]],
    ["season 0 is a season", [episode("a", 1), episode("b", 0)], null, ["b"]],
    ["a chosen season", [episode("a", 1), episode("b", 2)], 2, ["b"]],
    ["every season, and rows without one", [episode("a", 1), episode("b", 2), episode("c")], "all", ["a", "b", "c"]],
  ] as const)("%s", (_, rows, chosen, ids) => {
    expect(shown([...rows], chosen)).toEqual(ids);
  });

  it("lists the distinct seasons in ascending order as numbers", () => {
    expect(availableSeasonsOf([episode("a", 10), episode("b", 2), episode("c", 10), episode("d")])).toEqual([2, 10]);
  });
});

describe("the list on display", () => {
  const rows = [episode("a", 1), episode("b", 1)];
  it("hits follow the rows while they belong to the settled text; a hit that is a loaded row is dropped", () => {
    const hits = [episode("h"), episode("a")];
    expect(displayRowsOf(rows, rows, hits, "word ", "word").map((row) => row.id)).toEqual(["a", "b", "h"]);
    expect(displayRowsOf(rows, rows, hits, "other", "word").map((row) => row.id)).toEqual(["a", "b"]);
    expect(displayRowsOf(rows, rows, hits, "  ", "word").map((row) => row.id)).toEqual(["a", "b"]);
  });

  it("the text filter matches the shown path, the proposal or the full path, letter case ignored", () => {
    const filter = (text: string) => filterRows(rows, { text, status: "all", libraryType: "show", roots: ["/tv"], season: "all" }).map((r) => r.id);
    expect(filter("SHOW/A")).toEqual(["a"]);
    expect(filter("/tv/show/b")).toEqual(["b"]);
    expect(filter("a.mkv ")).toEqual([]);
  });
});
