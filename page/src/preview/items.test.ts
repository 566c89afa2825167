import { describe, expect, it } from "vitest";
import {
  elementsOf,
  fetchInParts,
  FIRST_PART,
  hitItemsOf,
  itemsOfElements,
  LOAD_PART,
  libraryFolderOf,
  nextStartOf,
  sectionIdOf,
} from "./items";
import type { MoviePreviewItem } from "../naming/proposal";

const withFile = (file: string, extra: Record<string, unknown> = {}) => ({ ...extra, Media: [{ Part: [{ file }] }] });

describe("items of a server answer", () => {
  it("skips elements without a media file and keeps the others in order", () => {
    const elements = elementsOf({
      MediaContainer: {
        Metadata: [
          withFile("/m/A (2001)/A.mkv", { ratingKey: "1", title: "A", year: 2001 }),
          { ratingKey: "2", title: "No media" },
          { ratingKey: "3", Media: [{ Part: [] }] },
          { ratingKey: "4", Media: [] },
          withFile("/m/B.mkv", { key: "/library/metadata/5" }),
        ],
      },
    });
    const items = itemsOfElements(elements, "movie", "");
    expect(items.map((item) => [item.ratingKey, item.type === "movie" && item.title, item.file])).toEqual([
      ["1", "A", "/m/A (2001)/A.mkv"],
      ["/library/metadata/5", "Unknown", "/m/B.mkv"],
    ]);
    expect(elementsOf({ MediaContainer: {} })).toEqual([]);
    expect(elementsOf("<html>")).toEqual([]);
  });

  it("a movie takes its members as text, tag lists as their tags, and no year of 0", () => {
    const [movie] = itemsOfElements(
      elementsOf({
        MediaContainer: {
          Metadata: [
            withFile("/m/x.mkv", {
              ratingKey: 7,
              title: "<b>X</b>",
              year: 0,
              editionTitle: "Director's Cut",
              contentRating: "R",
              Genre: [{ tag: "Drama" }, { tag: "War" }],
              director: [{ tag: "A. Person" }],
              Collection: [{ tag: "Saga" }],
            }),
          ],
        },
      }),
      "movie",
      "",
    );
    expect(movie).toMatchObject({
      type: "movie",
      ratingKey: "7",
      title: "<b>X</b>",
      edition: "Director's Cut",
      rating: "R",
      genre: "Drama, War",
      director: "A. Person",
      studio: "",
      Collection: [{ tag: "Saga" }],
      plexPath: "/m/x.mkv",
    });
    expect(movie).not.toHaveProperty("year");
  });

  it("a movie in several parts lists every part of its first version; other versions are counted", () => {
    const part = (file: unknown) => ({ file });
    const element = (Media: unknown) => ({ ratingKey: "1", title: "Film", Media });
    const [parts, versions, single, holed] = itemsOfElements(
      [
        element([{ Part: [part("/m/F.part1.mkv"), part("/m/F.part2.mkv")] }]),
        element([{ Part: [part("/m/F.mkv")] }, { Part: [part("/m/F.4k.mkv")] }]),
        element([{ Part: [part("/m/G.mkv")] }]),
        element([{ Part: [part("/m/H.part1.mkv"), part(null)] }]),
      ] as never,
      "movie",
      "",
    ) as MoviePreviewItem[];
    expect([parts.parts, parts.versions]).toEqual([["/m/F.part1.mkv", "/m/F.part2.mkv"], undefined]);
    expect([versions.parts, versions.versions]).toEqual([undefined, 2]);
    expect([single.parts, single.versions, holed.parts]).toEqual([undefined, undefined, undefined]);
  });

  it("music: artist, album and track with their fallbacks, numbers from index and parentIndex", () => {
    const [track] = itemsOfElements([withFile("/music/a/b/01.flac", { ratingKey: "t", index: 3, parentIndex: 2 })], "music", "");
    expect(track).toMatchObject({ type: "music", artist: "Unknown Artist", album: "Unknown Album", track: "Unknown Track", trackNumber: 3, disc: 2 });
  });

  // The server's numbers win over the file name; the name fills in only what the server leaves out.
  it.each([
    ["server numbers over SxxEyy", { parentIndex: 3, index: 123 }, "Show.S01E02.mkv", 3, 123],
    ["no server numbers: the file name", {}, "Show.S01E123.mkv", 1, 123],
    ["season 0 stays season 0", { parentIndex: 0, index: 4 }, "Show.S02E04.mkv", 0, 4],
    ["only the season from the server", { parentIndex: 5 }, "Show.S01E07.mkv", 5, 7],
    ["neither", {}, "Show - Pilot.mkv", undefined, undefined],
  ])("episode: %s", (_, numbers, name, season, index) => {
    const [episode] = itemsOfElements([withFile(`/tv/Show/${name}`, { ratingKey: "e", ...numbers })], "episode", "Show");
    expect(episode.type === "episode" && [episode.season, episode.index, episode.parentIndex]).toEqual([season, index, season]);
    expect(episode).toMatchObject({ showTitle: "Show", grandparentTitle: "Show", title: "Episode" });
  });

  it("reads a recorded episode page of the server (trimmed to two of its 24 elements)", () => {
    const recorded = (ratingKey: string, title: string, index: number) =>
      withFile(`/mnt/TV_3/South Park (1997)/Season 20/South Park - S20E${String(index).padStart(2, "0")}.mkv`, {
        ratingKey,
        key: `/library/metadata/${ratingKey}`,
        type: "episode",
        title,
        grandparentTitle: "South Park",
        parentTitle: "Season 20",
        index,
        parentIndex: 20,
        year: 1997,
      });
    const answer = {
      MediaContainer: { size: 24, totalSize: 479, offset: 12, Metadata: [recorded("103488", "Not Funny", 9), recorded("103489", "The End of Serialization as We Know It", 10)] },
    };
    const items = itemsOfElements(elementsOf(answer), "episode", "South Park");
    expect(items.map((item) => item.type === "episode" && [item.ratingKey, item.title, item.season, item.index, item.year])).toEqual([
      ["103488", "Not Funny", 20, 9, 1997],
      ["103489", "The End of Serialization as We Know It", 20, 10, 1997],
    ]);
    // The server's own paging: offset 12 and 24 elements.
    expect(nextStartOf(answer, 0)).toBe(36);
  });
});

describe("the next page's start", () => {
  const page = (count: number, container: Record<string, unknown> = {}) => ({
    MediaContainer: { ...container, Metadata: Array.from({ length: count }, (_, i) => (i < 3 ? { ratingKey: `${i}` } : withFile(`/m/${i}.mkv`))) },
  });
  it.each([
    ["offset and size of the answer", page(200, { offset: 0, size: 200 }), 0, 200],
    ["offset and size on a later page", page(50, { offset: 400, size: 50 }), 400, 450],
    ["without them: start plus the elements returned, fileless ones too", page(200), 0, 200],
    ["without them, later page", page(7), 200, 207],
    ["an empty answer stays put", {}, 600, 600],
    ["offset and size as texts", page(5, { offset: "10", size: "5" }), 10, 15],
    ["null offset and size are no paging", page(4, { offset: null, size: null }), 30, 34],
  ])("%s", (_, answer, start, next) => {
    expect(nextStartOf(answer, start)).toBe(next);
  });
});

describe("the library's local folder", () => {
  const mappings = [
    { server_id: "other", plex_root: "/data/movies", local_root: "/wrong" },
    { server_id: "m-1", plex_root: "/data", local_root: "/mnt/data" },
    { server_id: "m-1", plex_root: "/data/movies/", local_root: "/mnt/movies" },
    { server_id: "m-1", plex_root: "D:\\Films\\", local_root: "/mnt/films" },
    { server_id: "m-1", plex_root: "", local_root: "/mnt/empty" },
  ];
  it.each([
    ["an equal root of this server", ["/data/movies"], "/mnt/movies"],
    ["the longest of two equal roots", ["/data", "/data/movies"], "/mnt/movies"],
    ["backslashes and a trailing slash count as the same root", ["D:/Films"], "/mnt/films"],
    ["a root under a mapped folder is not mapped", ["/data/movies/new"], null],
    ["no roots", [], null],
  ])("%s", (_, roots, folder) => {
    expect(libraryFolderOf(mappings, "m-1", roots)).toBe(folder);
  });
  it("another server's mapping never counts", () => {
    expect(libraryFolderOf(mappings, "m-2", ["/data/movies"])).toBeNull();
  });
});

describe("search hits", () => {
  const hub = (section: unknown, items: unknown[], list: "Metadata" | "Directory" = "Metadata") => ({ sectionId: section, [list]: items });
  const answer = {
    MediaContainer: {
      Hub: [
        hub(7, [withFile("/data/movies/Other.mkv", { ratingKey: "other-section" })]),
        hub("1", [
          withFile("/data/movies/Good (2000).mkv", { ratingKey: "good", title: "" }),
          withFile("/library/parts/1/file.mkv", { ratingKey: "internal" }),
          withFile("/data/movies/What?.mkv", { ratingKey: "query" }),
          withFile("/data/movies/NoDot", { ratingKey: "nodot" }),
          withFile("/elsewhere/Outside.mkv", { ratingKey: "outside" }),
          { ratingKey: "nofile", title: "No file" },
        ]),
        { librarySectionID: 1, Directory: [withFile("D:\\data\\movies\\Win.mkv", { ratingKey: "" })] },
        hub(undefined, [withFile("/data/movies/Untagged.mkv", { ratingKey: "untagged" })]),
      ],
    },
  };

  it("keeps only files of this section under the roots, with the search fallbacks for empty values", () => {
    const items = hitItemsOf(answer, { sectionId: 1, libraryType: "movie", roots: ["/data/movies", "D:\\data\\movies\\"] });
    expect(items.map((item) => [item.ratingKey, item.type === "movie" && item.title])).toEqual([
      ["good", "Unknown"],
      ["D:\\data\\movies\\Win.mkv", "Unknown"],
      ["untagged", "Unknown"],
    ]);
  });

  it("without roots a file anywhere passes; episodes take their show from the hit and numbers from the server", () => {
    const items = hitItemsOf(
      {
        MediaContainer: {
          Hub: [
            hub(2, [
              withFile("/tv/S/S.S01E01.mkv", { ratingKey: "a", grandparentTitle: "Show", parentIndex: 4, index: 9 }),
              withFile("/tv/S/b.mkv", { ratingKey: "b", parentTitle: "Season 1" }),
            ]),
          ],
        },
      },
      { sectionId: 2, libraryType: "show", roots: [] },
    );
    expect(items.map((item) => item.type === "episode" && [item.ratingKey, item.showTitle, item.season, item.index])).toEqual([
      ["a", "Show", 4, 9],
      ["b", "Season 1", undefined, undefined],
    ]);
  });

  it.each([
    ["12", 12],
    ["0", 0],
    ["abc", null],
    ["", null],
    ["1.5", null],
  ])("the library key %j searches section %j", (key, id) => {
    expect(sectionIdOf(key)).toBe(id);
  });

  it("a library whose key is no number drops every hub that names a section", () => {
    expect(hitItemsOf(answer, { sectionId: null, libraryType: "movie", roots: [] }).map((item) => item.ratingKey)).toEqual(["untagged"]);
  });
});

describe("a load asked in parts", () => {
  const section = (total: number) => Array.from({ length: total }, (_, i) => withFile(`/m/F${i}.mkv`, { ratingKey: `r${i}`, title: `F${i}` }));
  // A server that pages as asked, with its offset and size.
  const paging = (all: object[]) => async (start: number, size: number) => {
    const page = all.slice(start, start + size);
    return { MediaContainer: { offset: start, size: page.length, totalSize: all.length, Metadata: page } };
  };
  const itemsOf = (answer: unknown) => itemsOfElements(elementsOf(answer), "movie", "");

  it.each([
    // [what, section size, limit, start, the requests as [start, size], items, next start, first part heard]
    ["a large library: a small first part, then full parts to its end", 2350, 10000, 0,
      [[0, FIRST_PART], [FIRST_PART, LOAD_PART], [FIRST_PART + LOAD_PART, LOAD_PART], [FIRST_PART + 2 * LOAD_PART, LOAD_PART]], 2350, 2350, true],
    ["the limit ends the load, the last part cut to it", 5000, 1500, 0, [[0, FIRST_PART], [FIRST_PART, LOAD_PART], [1100, 400]], 1500, 1500, true],
    ["a load that fits the first part is one request", 40, 200, 0, [[0, FIRST_PART]], 40, 40, false],
    ["a limit below the first part asks only the limit", 500, 30, 0, [[0, 30]], 30, 30, false],
    ["\"Load more\" starts where the last load ended", 450, 200, 200, [[200, FIRST_PART], [300, 100]], 200, 400, true],
    ["a library ending on a part's edge asks once more and gets nothing", 100, 1000, 0, [[0, FIRST_PART], [FIRST_PART, 900]], 100, 100, true],
  ] as const)("%s", async (_what, total, limit, start, requests, count, nextStart, heard) => {
    const asked: number[][] = [];
    const firstParts: number[] = [];
    const serve = paging(section(total));
    const loaded = await fetchInParts(start, limit, (at, size) => (asked.push([at, size]), serve(at, size)), itemsOf, () => true, (items, next) =>
      firstParts.push(items.length, next - start),
    );
    expect(asked).toEqual(requests);
    expect(loaded.items).toHaveLength(count);
    expect(loaded.items[0].ratingKey).toBe(`r${start}`);
    expect(loaded.nextStart).toBe(nextStart);
    expect(firstParts).toEqual(heard ? [FIRST_PART, FIRST_PART] : []);
  });

  it("an answer that ignores the paging is taken whole, once, as one request took it before", async () => {
    const all = section(700);
    const asked: number[][] = [];
    const loaded = await fetchInParts(0, 5000, async (at, size) => (asked.push([at, size]), { MediaContainer: { Metadata: all } }), itemsOf);
    expect(asked).toEqual([[0, FIRST_PART]]);
    expect(loaded.items).toHaveLength(700);
    expect(loaded.nextStart).toBe(700);
  });

  it("stops asking once a newer load has replaced it", async () => {
    let current = true;
    const serve = paging(section(5000));
    const asked: number[] = [];
    await fetchInParts(0, 5000, async (at, size) => {
      asked.push(at);
      current = false;
      return serve(at, size);
    }, itemsOf, () => current, () => {
      throw new Error("a replaced load shows nothing");
    });
    expect(asked).toEqual([0]);
  });
});
