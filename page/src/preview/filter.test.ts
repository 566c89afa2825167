import { describe, expect, it } from "vitest";
import { availableSeasonsOf, filterRows, rowsOnDisplayOf, seasonInForce, type SeasonChoice } from "./filter";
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
  const listed = (...args: Parameters<typeof rowsOnDisplayOf>) => {
    const { filtered, hits } = rowsOnDisplayOf(...args);
    return [...filtered, ...hits];
  };

  it("hits follow the rows while they belong to the settled text; a hit that is a loaded row is dropped", () => {
    const hits = [episode("h"), episode("a")];
    expect(listed(rows, rows, hits, "word ", "word").map((row) => row.id)).toEqual(["a", "b", "h"]);
    expect(listed(rows, rows, hits, "other", "word").map((row) => row.id)).toEqual(["a", "b"]);
    expect(listed(rows, rows, hits, "  ", "word").map((row) => row.id)).toEqual(["a", "b"]);
  });

  // Loaded rows "a" (with a subtitle) and "b"; "b" is hidden by the filter. Each case lists one or
  // two hits aimed somewhere and the ids that come out red on display.
  const aimed = (id: string, proposed: string): PreviewRow => ({ ...episode(id), proposed });
  const subtitled: PreviewRow = {
    ...episode("a", 1),
    subtitleOperations: [{ originalPath: "/tv/Show/a.en.srt", proposedPath: "Show/a.en.srt", operationType: "rename" }],
  };
  it.each([
    ["a free path", [aimed("h", "Show/h.mkv")], []],
    ["a shown row's path, letter case aside", [aimed("h", "show/A.MKV")], ["a", "h"]],
    ["a hidden row's path", [aimed("h", "Show/b.mkv")], ["h"]],
    ["a row's subtitle path", [aimed("h", "Show/a.en.srt")], ["a", "h"]],
    ["another hit's path", [aimed("h", "Show/x.mkv"), aimed("i", "Show/X.mkv")], ["h", "i"]],
  ] as const)("a hit aimed at %s: both red, the loaded rows untouched", (_, hits, red) => {
    const loaded = [subtitled, episode("b", 1)];
    const { filtered, hits: shown } = rowsOnDisplayOf([subtitled], loaded, [...hits], "word", "word");
    const onDisplay = [...filtered, ...shown];
    expect(onDisplay.filter((row) => row.status === "error").map((row) => row.id)).toEqual(red);
    for (const row of onDisplay.filter((row) => row.status === "error")) expect(row.flags).toEqual(["duplicate-target"]);
    expect(loaded.map((row) => [row.status, row.flags])).toEqual([["good", []], ["good", []]]);
    expect(hits.map((row) => row.status)).toEqual(hits.map(() => "good"));
    // Without the hits on display the row is as it was computed.
    expect(rowsOnDisplayOf([subtitled], loaded, [...hits], "other", "word").filtered[0]).toBe(subtitled);
  });

  it("the text filter matches the shown path, the proposal or the full path, letter case ignored", () => {
    const filter = (text: string) => filterRows(rows, { text, status: "all", libraryType: "show", roots: ["/tv"], season: "all" }).map((r) => r.id);
    expect(filter("SHOW/A")).toEqual(["a"]);
    expect(filter("/tv/show/b")).toEqual(["b"]);
    expect(filter("a.mkv ")).toEqual([]);
  });
});
