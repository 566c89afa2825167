import { beforeEach, describe, expect, it, vi } from "vitest";
import type { PlexMetadataItem, ShowMappingData } from "../base/bridge";
import { installFakeBridge } from "../test/fakeBridge";
import { setCurrentPlexToken } from "../base/plexToken";
import {
  appendNew,
  buildShowItem,
  buildShowItems,
  creatorsLine,
  fetchShowPoster,
  filterShows,
  isUsableServerId,
  pageCountOf,
  pageOf,
  scrollKeyOf,
  searchAppends,
  searchKeyOf,
  showsOfAnswer,
  type ShowListItem,
} from "./showList";

const JPEG = "data:image/jpeg;base64,AAAA";
const address = "http://127.0.0.1:32400";
const titled = (...titles: string[]) => titles.map((title) => ({ title }));
const item = (ratingKey: string, title = ratingKey): ShowListItem => ({
  ratingKey,
  title,
  location: "",
  isMapped: true,
  mappingStatus: "checked",
});

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("the quick-search filter", () => {
  const shows = titled("The Expanse", "Dark", "Darkwing Duck", "Andor");
  it.each([
    ["", ["The Expanse", "Dark", "Darkwing Duck", "Andor"]],
    ["   ", ["The Expanse", "Dark", "Darkwing Duck", "Andor"]],
    ["dark", ["Dark", "Darkwing Duck"]],
    ["DARK", ["Dark", "Darkwing Duck"]],
    ["dark ", []],
    ["the ", ["The Expanse"]],
    [" the", []],
    ["zzz", []],
  ])("%j keeps %j", (search, expected) => {
    expect(filterShows(shows, search).map((show) => show.title)).toEqual(expected);
  });
});

describe("client pages", () => {
  it.each([
    [0, 1],
    [1, 1],
    [20, 1],
    [21, 2],
    [45, 3],
  ])("%i shows make %i page(s)", (count, pages) => {
    expect(pageCountOf(count)).toBe(pages);
  });

  it("a page holds 20 shows from its place; the last holds the rest", () => {
    const shows = Array.from({ length: 45 }, (_, i) => i);
    expect(pageOf(shows, 1)).toEqual(shows.slice(0, 20));
    expect(pageOf(shows, 3)).toEqual([40, 41, 42, 43, 44]);
  });
});

describe("a search reload adds the server's matches or loads from the start", () => {
  const listed = titled("The Expanse", "Dark");
  it.each([
    ["no listed title holds the text, more pages exist", "andor", listed, false, true],
    ["a listed title holds the text", "dark", listed, false, false],
    ["the server has no more pages", "andor", listed, true, false],
    ["nothing listed yet", "andor", [], false, false],
    ["an emptied field", "", listed, false, false],
    ["blanks only", "  ", listed, false, false],
    ["a trailing blank no title holds", "dark ", listed, false, true],
  ])("%s → appends: %s", (_case, search, shows, exhausted, appends) => {
    expect(searchAppends(search, shows, exhausted)).toBe(appends);
  });
});

describe("the creators line", () => {
  it.each([
    [undefined, null],
    [[], null],
    [["A"], "Creators: A"],
    [["A", "B"], "Creators: A, B"],
    [["A", "B", "C"], "Creators: A, B +1 more"],
    [["A", "B", "C", "D", "E"], "Creators: A, B +3 more"],
  ])("%j → %j", (creators, line) => {
    expect(creatorsLine(creators)).toBe(line);
  });
});

it("the session keys use the address as stored, scheme and port included", () => {
  expect(searchKeyOf("http://10.0.0.3:32400", "2")).toBe("showSearch-http://10.0.0.3:32400-2");
  expect(scrollKeyOf("10.0.0.3:32400", "7")).toBe("showScroll-10.0.0.3:32400-7");
});

it.each([
  ["m-1", true],
  ["", false],
  ["undefined", false],
  ["host-undefined", false],
])("server id %j is usable: %s", (serverId, usable) => {
  expect(isUsableServerId(serverId)).toBe(usable);
});

it.each([
  [undefined, 0],
  [null, 0],
  [{}, 0],
  [{ MediaContainer: {} }, 0],
  [{ MediaContainer: { Directory: "x" } }, 0],
  [{ MediaContainer: { Directory: [{ ratingKey: "1" }] } }, 1],
])("the shows of %j: %i", (answer, count) => {
  expect(showsOfAnswer(answer)).toHaveLength(count);
});

describe("the item builder", () => {
  const entry = (more: Partial<ShowMappingData> = {}): ShowMappingData => ({
    isMapped: true,
    location: "/data/tv/Andor/S01E01.mkv",
    lastChecked: 1,
    ...more,
  });

  it("takes the cache entry's fields first", () => {
    const show: PlexMetadataItem = { ratingKey: "5", title: "Andor", thumb: "/t/5", year: 2022, studio: "Show Studio" };
    const cached = entry({
      posterUrl: "http://cache/poster",
      cachedPosterUrl: JPEG + "cache",
      year: 2021,
      genre: "Drama",
      studio: "Cached Studio",
      creators: ["A", "B"],
      yearsRunning: "2021-2023",
    });
    expect(buildShowItem(show, cached, JPEG, address)).toEqual({
      ratingKey: "5",
      title: "Andor",
      posterUrl: "http://cache/poster",
      cachedPosterUrl: JPEG + "cache",
      location: "/data/tv/Andor/S01E01.mkv",
      isMapped: true,
      mappingStatus: "checked",
      year: 2021,
      genre: "Drama",
      studio: "Cached Studio",
      creators: ["A", "B"],
      yearsRunning: "2021-2023",
    });
  });

  it("falls back on the show itself, and marks a show without a cache entry unmapped", () => {
    const show = { key: "/library/metadata/9", thumb: "/t/9", year: "1999", studio: "S", Genre: [{ tag: "Comedy" }] } as unknown as PlexMetadataItem;
    expect(buildShowItem(show, undefined, JPEG, address)).toEqual({
      ratingKey: "/library/metadata/9",
      title: "",
      posterUrl: address + "/t/9",
      cachedPosterUrl: JPEG,
      location: "",
      isMapped: false,
      mappingStatus: "checked",
      year: 1999,
      genre: "Comedy",
      studio: "S",
    });
  });

  it.each([
    ["a thumb that is no path", { ratingKey: "1", thumb: "@x.example/p" }],
    ["no thumb", { ratingKey: "1" }],
  ])("%s: no direct poster address", (_case, show) => {
    expect(buildShowItem(show, undefined, undefined, address)?.posterUrl).toBeUndefined();
  });

  it("a cached or fetched poster that is not an inline JPEG is not used", () => {
    const built = buildShowItem({ ratingKey: "1" }, entry({ cachedPosterUrl: "http://evil.example/p.jpg" }), "data:text/html,x", address);
    expect(built?.cachedPosterUrl).toBeUndefined();
  });

  it("a show with neither rating key nor key is left out", () => {
    expect(buildShowItem({ title: "Nobody" }, undefined, undefined, address)).toBeNull();
  });
});

describe("posters", () => {
  it("asks only for a thumb on the server, one after another, with the token or the empty text", async () => {
    const fake = installFakeBridge({ fetch_plex_image: JPEG });
    const shows: PlexMetadataItem[] = [
      { ratingKey: "1", title: "One", thumb: "/t/1" },
      { ratingKey: "2", title: "Two" },
      { ratingKey: "3", title: "Three", thumb: "@x.example/p" },
      { title: "No key", thumb: "/t/none" },
    ];
    const items = await buildShowItems(shows, { lastUpdated: 0, mappingsChecksum: "c", shows: {} }, address);
    expect(items.map((show) => [show.ratingKey, show.cachedPosterUrl])).toEqual([
      ["1", JPEG],
      ["2", undefined],
      ["3", undefined],
    ]);
    expect(fake.callsOf("fetch_plex_image")).toEqual([{ serverUrl: address, imagePath: "/t/1", token: "" }]);
    setCurrentPlexToken("tok");
    await fetchShowPoster(address, "1", "/t/1");
    expect(fake.callsOf("fetch_plex_image").at(-1)).toEqual({ serverUrl: address, imagePath: "/t/1", token: "tok" });
  });

  it.each([
    ["a failure", () => Promise.reject("no image")],
    ["an answer that is no inline JPEG", "data:image/svg+xml;base64,AAAA"],
  ])("%s gives no poster", async (_case, answer) => {
    installFakeBridge({ fetch_plex_image: answer });
    expect(await fetchShowPoster(address, "1", "/t/1")).toBeUndefined();
  });
});

it("an appending load adds each rating key once", () => {
  const merged = appendNew([item("1"), item("2")], [item("2", "again"), item("3"), item("3", "twice")]);
  expect(merged.map((show) => show.ratingKey)).toEqual(["1", "2", "3"]);
  expect(merged[1].title).toBe("2");
});
