import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ShowMappingCache, StoredPathMapping } from "../base/bridge";
import { installFakeBridge } from "../test/fakeBridge";
import { setCurrentPlexToken } from "../base/plexToken";
import {
  firstEpisodeFilePath,
  generateMappingsChecksum,
  refreshShowMappingCache,
  serverIdOf,
  showCacheEntryFromMetadata,
} from "./showMappingCache";

beforeEach(() => {
  for (const level of ["debug", "log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

describe("serverIdOf", () => {
  it.each([
    [{ machineIdentifier: " abc ", address: "http://10.0.0.1:32400" }, "abc"],
    [{ machineIdentifier: "", address: "http://192.168.1.20:32400" }, "192.168.1.20"],
    [{ machineIdentifier: "  ", address: "192.168.1.20:32400" }, "192.168.1.20"],
    [{ address: "192.168.1.20:32400" }, "192.168.1.20"],
    [{ address: "nas:32400" }, "nas:32400"],
    [{ address: "http://MyNAS:32400" }, "mynas"],
    [{ address: "https://Plex.Local" }, "plex.local"],
    [{ machineIdentifier: null, address: "" }, ""],
    [{}, ""],
  ])("%j → %j", (server, id) => {
    expect(serverIdOf(server)).toBe(id);
  });
});

const stored: StoredPathMapping[] = [
  { server_id: "other", plex_root: "/tv", local_root: "/mnt/other" },
  { server_id: "srv", plex_root: "/movies", local_root: "/mnt/m", platform: "linux" },
];

describe("generateMappingsChecksum", () => {
  it("sends every stored entry in stored order, platform null when absent", async () => {
    const fake = installFakeBridge({ generate_mappings_checksum_cmd: "sum-1" });
    expect(await generateMappingsChecksum(stored, "srv")).toBe("sum-1");
    expect(fake.callsOf("generate_mappings_checksum_cmd")).toEqual([
      {
        serverId: "srv",
        mappings: [
          { serverId: "other", plexRoot: "/tv", localRoot: "/mnt/other", platform: null },
          { serverId: "srv", plexRoot: "/movies", localRoot: "/mnt/m", platform: "linux" },
        ],
      },
    ]);
  });

  it("refuses an empty server id before any command; a failing command's text goes on", async () => {
    const fake = installFakeBridge({ generate_mappings_checksum_cmd: () => Promise.reject("mapping is missing plex_root") });
    await expect(generateMappingsChecksum(stored, "")).rejects.toThrow("serverId is required for checksum generation");
    expect(fake.calls).toEqual([]);
    await expect(generateMappingsChecksum(stored, "srv")).rejects.toBe("mapping is missing plex_root");
    expect(console.error).toHaveBeenCalledWith("[cache] generateMappingsChecksum × error", "mapping is missing plex_root");
  });
});

describe("firstEpisodeFilePath", () => {
  it.each([
    [{ MediaContainer: { Metadata: [{ Media: [{ Part: [{ file: "/tv/A/S01E01.mkv" }] }] }] } }, "/tv/A/S01E01.mkv"],
    [{ MediaContainer: { Video: [{ Media: [{ Part: [{ file: "/tv/B/e.mkv" }] }] }] } }, "/tv/B/e.mkv"],
    [{ MediaContainer: { Metadata: [] } }, ""],
    [{ MediaContainer: { Metadata: [{ Media: [{ Part: [{}] }] }] } }, ""],
    [{ _raw: "<html>" }, ""],
    [null, ""],
  ])("%j → %j", (answer, path) => {
    expect(firstEpisodeFilePath(answer)).toBe(path);
  });
});

describe("showCacheEntryFromMetadata", () => {
  it.each([
    [[{ tag: "Drama" }, { tag: "Crime" }], "Drama"],
    [{ tag: "Comedy" }, "Comedy"],
    ["Western", "Western"],
    [[], undefined],
  ])("Genre %j gives %j", (Genre, genre) => {
    expect(showCacheEntryFromMetadata({ Genre }, "http://s:32400").genre).toBe(genre);
  });

  it("years running, creators and poster from a full show", () => {
    const entry = showCacheEntryFromMetadata(
      {
        year: 2010,
        childCount: 5,
        studio: "AMC",
        thumb: "/library/metadata/7/thumb/1",
        Writer: { tag: "A" },
        Director: [{ tag: "A" }, { tag: "B" }],
        Role: ["C", "D", "E", "F", "G"].map((tag) => ({ tag })),
      },
      "http://s:32400",
    );
    expect(entry).toEqual({
      posterUrl: "http://s:32400/library/metadata/7/thumb/1",
      year: 2010,
      studio: "AMC",
      creators: ["A", "B", "C", "D", "E"],
      yearsRunning: "2010-2013",
    });
  });

  it.each([
    [{ year: 2010 }, { year: 2010 }],
    [{ year: 0, childCount: 2 }, {}],
    [{ thumb: "@x.example/p" }, {}],
    [{ thumb: "//x.example/p" }, { posterUrl: "http://s:32400//x.example/p" }],
  ])("%j yields only %j", (show, expected) => {
    expect(showCacheEntryFromMetadata(show, "http://s:32400")).toEqual(expected);
  });
});

describe("refreshShowMappingCache", () => {
  const episodesAt = (file: string) => ({ MediaContainer: { Metadata: [{ Media: [{ Part: [{ file }] }] }] } });
  const entry = (location: string) => ({ isMapped: true, location, lastChecked: 1 });
  const cache = (checksum: string, shows: ShowMappingCache["shows"]): ShowMappingCache => ({
    lastUpdated: 1,
    mappingsChecksum: checksum,
    shows,
  });
  const run = (roots: string[], shows: object[]) =>
    refreshShowMappingCache({
      serverId: "srv",
      library: { key: "2", roots },
      mappings: stored,
      shows,
      serverAddress: "http://s:32400",
      onRebuild: () => events.push("rebuild"),
      onBuilding: (on) => events.push(on ? "building" : "built"),
    });
  let events: string[];
  beforeEach(() => {
    events = [];
  });

  it("a valid cache holding every show: no episode request and no save", async () => {
    const fake = installFakeBridge({
      generate_mappings_checksum_cmd: "sum",
      load_show_mapping_cache: cache("sum", { "1": entry("/tv/A/e.mkv") }),
    });
    const working = await run(["/tv"], [{ ratingKey: "1", title: "A" }]);
    expect(working.shows["1"].location).toBe("/tv/A/e.mkv");
    expect(fake.callsOf("fetch_show_episodes")).toEqual([]);
    expect(fake.callsOf("save_show_mapping_cache")).toEqual([]);
    expect(events).toEqual([]);
  });

  it("another checksum: rebuild signalled, old entries kept, only new shows fetched, saved with the new checksum", async () => {
    setCurrentPlexToken("tok-9");
    const fake = installFakeBridge({
      generate_mappings_checksum_cmd: "new",
      load_show_mapping_cache: cache("old", { "1": entry("/tv/A/e.mkv") }),
      fetch_show_episodes: episodesAt("/tv/B/S01E01.mkv"),
      save_show_mapping_cache: null,
    });
    const working = await run(["/tv"], [{ ratingKey: "1" }, { ratingKey: "2", title: "B" }, { title: "no key" }]);
    expect(events).toEqual(["rebuild", "building", "built"]);
    expect(fake.callsOf("fetch_show_episodes")).toEqual([
      { server: "http://s:32400", showRatingKey: "2", token: "tok-9", start: 0, size: 1 },
    ]);
    expect(working.shows["2"]).toMatchObject({ isMapped: true, location: "/tv/B/S01E01.mkv" });
    const saved = fake.callsOf("save_show_mapping_cache")[0] as { serverId: string; libraryId: string; cache: ShowMappingCache };
    expect(saved.serverId).toBe("srv");
    expect(saved.libraryId).toBe("2");
    expect(saved.cache.mappingsChecksum).toBe("new");
    expect(Object.keys(saved.cache.shows)).toEqual(["1", "2"]);
  });

  it("an outdated cache with nothing new to check is saved re-stamped", async () => {
    const fake = installFakeBridge({
      generate_mappings_checksum_cmd: "new",
      load_show_mapping_cache: cache("old", { "1": entry("/tv/A/e.mkv") }),
      save_show_mapping_cache: null,
    });
    await run(["/tv"], [{ ratingKey: "1" }]);
    expect(fake.callsOf("fetch_show_episodes")).toEqual([]);
    expect(fake.callsOf("save_show_mapping_cache").map((args) => (args!.cache as ShowMappingCache).mappingsChecksum)).toEqual(["new"]);
  });

  it.each([
    ["an episode exactly at the root", ["/tv"], "/tv", false],
    ["an episode beside the root with the root as prefix", ["/tv"], "/tv2/x.mkv", false],
    ["backslash paths under a Windows root", ["D:\\TV"], "D:\\TV\\Show\\S01E01.mkv", true],
    ["a root with a trailing slash", ["/tv/"], "/tv/Show/e.mkv", true],
    ["no roots", [], "/tv/Show/e.mkv", false],
  ])("%s → mapped %s", async (_case, roots, file, mapped) => {
    installFakeBridge({
      generate_mappings_checksum_cmd: "sum",
      load_show_mapping_cache: null,
      fetch_show_episodes: episodesAt(file),
      save_show_mapping_cache: null,
    });
    const working = await run(roots, [{ ratingKey: "5" }]);
    expect(working.shows["5"].isMapped).toBe(mapped);
  });

  it("a failed episode request: a warning, an unmapped entry shown, nothing stored for it; signed out sends token null", async () => {
    const fake = installFakeBridge({
      generate_mappings_checksum_cmd: "sum",
      load_show_mapping_cache: () => Promise.reject("unreadable"),
      fetch_show_episodes: (args: Record<string, unknown> | undefined) => (args!.showRatingKey === "7" ? Promise.reject("timed out") : episodesAt("/tv/Y/e.mkv")),
      save_show_mapping_cache: null,
    });
    const working = await run(["/tv"], [{ ratingKey: "7", title: "Lost" }, { ratingKey: "8", title: "Found" }]);
    expect(console.warn).toHaveBeenCalledWith("Failed to fetch data for show Lost:", "timed out");
    expect(working.shows["7"]).toEqual({ isMapped: false, location: "", lastChecked: expect.any(Number) });
    expect(fake.callsOf("fetch_show_episodes").map((args) => args!.token)).toEqual([null, null]);
    const saved = fake.callsOf("save_show_mapping_cache")[0]!.cache as ShowMappingCache;
    expect(Object.keys(saved.shows)).toEqual(["8"]);
  });

  it("a failing checksum ends the load with its text; nothing is loaded", async () => {
    const fake = installFakeBridge({ generate_mappings_checksum_cmd: () => Promise.reject("bad mapping") });
    await expect(run(["/tv"], [{ ratingKey: "1" }])).rejects.toBe("bad mapping");
    expect(fake.calls.map((c) => c.name)).toEqual(["generate_mappings_checksum_cmd"]);
  });
});
