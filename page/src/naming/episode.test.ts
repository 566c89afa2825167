import { afterEach, describe, expect, it, vi } from "vitest";
import type { UiSettings } from "../base/settingsModel";
import { fakeNamingBridge } from "../test/fakeNamingBridge";
import { settingsWith } from "../test/settings";
import { proposeEpisodeName } from "./episode";
import { parseEpisodeFromFilename } from "./paths";
import type { EpisodePreviewItem } from "./proposal";

const ids = (value: string) => (s: UiSettings) => {
  s.tv.ids = value;
};
/** An episode as the preview builds it: season and number read from the file name. */
const episode = (file: string, showTitle = "Show", title = "Title", extra: Partial<EpisodePreviewItem> = {}): EpisodePreviewItem => ({
  type: "episode",
  ratingKey: "9",
  showTitle,
  title,
  file,
  plexPath: file,
  ...parseEpisodeFromFilename(file),
  ...extra,
});

async function propose(item: EpisodePreviewItem, settings = settingsWith(), template = settings.templates.episode, roots = ["/tv"]) {
  return proposeEpisodeName(item, template, settings.tv.seasonFolders, settings, "/srv/tv", roots, fakeNamingBridge().bridge);
}

afterEach(() => vi.restoreAllMocks());

describe("proposeEpisodeName", () => {
  it.each([
    ["Breaking Bad", episode("/tv/Breaking Bad/Season 05/Breaking.Bad.S05E12.mkv", "Breaking Bad", "Rabid Dog"), settingsWith(), "Breaking Bad/Season 05/Breaking Bad - S05E12 - Rabid Dog.mkv", []],
    ["multi-episode, the year braced", episode("/tv/Doctor Who (2005)/S08/Doctor.Who.S08E01-E02.mkv", "Doctor Who", "Deep Breath"), settingsWith(), "Doctor Who {2005}/Season 08/Doctor Who - S08E01-E02 - Deep Breath (Episodes 1-2).mkv", ["multi-episode-normalized"]],
    ["folder before the season folder", episode("/tv/DW/Season 08/x.S08E01.mkv", "Doctor Who", "Deep Breath"), settingsWith(), "DW/Season 08/Doctor Who - S08E01 - Deep Breath.mkv", []],
    ["a folder without ASCII letters", episode("/tv/進撃の巨人/Season 01/x.S01E01.mkv", "Attack on Titan"), settingsWith((s) => (s.general.encoding.highlightNonLatin = false)), "進撃の巨人/Season 01/Attack on Titan - S01E01 - Title.mkv", []],
    ["ids none: the show title", episode("/tv/Doctor Who (2005)/S08/x.S08E01.mkv", "Doctor Who"), settingsWith(ids("none")), "Doctor Who/Season 08/Doctor Who - S08E01 - Title.mkv", []],
    ["auto ids: the show title", episode("/tv/Doctor Who (2005)/S08/x.S08E01.mkv", "Doctor Who"), settingsWith(ids("auto_append_all")), "Doctor Who/Season 08/Doctor Who - S08E01 - Title.mkv", []],
    ["forbidden characters in the show title", episode("/tv/LO/x.S01E01.mkv", "Law: Order"), settingsWith(ids("none")), "Law_ Order/Season 01/Law- Order - S01E01 - Title.mkv", []],
    ["OVA in season 0", episode("/tv/Attack on Titan/Attack.on.Titan.OVA.S01E01.mkv", "Attack on Titan"), settingsWith(), "Attack on Titan/Season 00/Attack on Titan - S00E01 - Title.mkv", ["ova-detected"]],
    ["cut and a high number", episode("/tv/Show/Show.S08E67.Extended.Cut.mkv"), settingsWith(), "Show/Season 08/Show - S08E67 - Title.mkv", ["cut-detected", "high-episode-number"]],
    ["no numbers", episode("/tv/Show/x.mkv"), settingsWith(), "Show/Season 00/Show - S00E00 - Title.mkv", []],
    ["season folders off", episode("/tv/Show/Season 1/x.S01E02.mkv"), settingsWith((s) => (s.tv.seasonFolders = false)), "Show/Show - S01E02 - Title.mkv", []],
    ["extras", episode("/tv/Show/Season 01/Show.S01E01.Extras.mkv"), settingsWith(), "Extras/Show - S00E01 - Title.mkv", ["ova-detected", "moved-to-extras"]],
    ["a file directly in the root has no folders", episode("/tv/Show.S01E01.mkv"), settingsWith(), "Show - S01E01 - Title.mkv", []],
    ["a Windows path under a Windows root", episode("D:\\TV\\Show\\Season 01\\Show.S01E01.mkv"), settingsWith(), "Show/Season 01/Show - S01E01 - Title.mkv", []],
  ] as const)("%s", async (_, item, settings, proposed, flags) => {
    const row = await propose(item, settings, settings.templates.episode, ["/tv", "D:\\TV"]);
    expect(row).toMatchObject({ id: "9", kind: "episode", proposed, status: "good", flags });
  });

  it("keeps the item's own season when an OVA is named in season 0", async () => {
    const item = episode("/tv/Attack on Titan/Attack.on.Titan.OVA.S01E01.mkv", "Attack on Titan");
    await propose(item);
    expect(item.season).toBe(1);
  });

  it("searches only below the library root, at both separators", async () => {
    // "tv" and "media" would match the title "TV Media" if the search began above the root.
    const row = await propose(episode("/media/tv/Season 02/x.S02E01.mkv", "TV Media Show"), settingsWith(), undefined, ["/media/tv"]);
    expect(row.proposed).toBe("TV Media Show/Season 02/TV Media Show - S02E01 - Title.mkv");
  });

  it.each([
    ["{showTitle} - S{season:02}E{episode:02}{ids}{ext}", "/tv/Show/Show.S01E01.{tvdb-12345}.mkv", "preserve", "Show/Season 01/Show - S01E01 {tvdb-12345}.mkv"],
    ["{showTitle} - S{season:02}E{episode:02}{ids}{ext}", "/tv/Show/Show.S01E01.imdb-tt123.mkv", "preserve", "Show/Season 01/Show - S01E01 imdb-tt123.mkv"],
    ["{showTitle} - S{season:02}E{episode:02}{ids}{ext}", "/tv/Show/Show.S01E01.{imdb-tt9}.tvdb-5.{tvdb-6}.tmdb-7.mkv", "preserve", "Show/Season 01/Show - S01E01 {imdb-tt9} {tvdb-6} tmdb-7.mkv"],
    ["{showTitle}{imdb} - {title}{ext}", "/tv/Show/Show.S01E01.mkv", "none", "Show/Season 01/Show - Title.mkv"],
    ["{showTitle}{imdb:02} - {title}{ids}{ext}", "/tv/Show/Show.S01E01.{tvdb-1}.mkv", "none", "Show/Season 01/Show - Title.mkv"],
  ])("template %s on %s with ids %s", async (template, file, value, proposed) => {
    const row = await propose(episode(file), settingsWith(ids(value)), template);
    expect(row.proposed).toBe(proposed);
  });

  it("applies a manual fix only with non-zero overrides and shows it in the metadata", async () => {
    const item = episode("/tv/Show/Season 01/Show.S01E01.mkv");
    const settings = settingsWith((s) => {
      s.manualFixes = [{ ratingKey: "9", mediaType: "episode", overrides: { episodeTitle: "Pilot", season: 0, episode: 3 }, createdAt: 1 }];
    });
    const row = await propose(item, settings);
    expect(row.proposed).toBe("Show/Season 01/Show - S01E03 - Pilot.mkv");
    expect(item).toMatchObject({ title: "Pilot", season: 1, index: 3 });
  });

  it.each([
    ["an episode title with a slash", episode("/tv/Show/Season 01/x.S01E01.mkv", "Show", "A/B"), "Show/Season 01/Show - S01E01 - A-B.mkv"],
    ["a show title with a slash, no folder", episode("/tv/x.S01E01.mkv", "A/B"), "A-B - S01E01 - Title.mkv"],
    ["a show title with a slash, ids none", episode("/tv/x.S01E01.mkv", "A/B"), "A_B/Season 01/A-B - S01E01 - Title.mkv"],
    ["a show folder of two dots", episode("/tv/../Season 01/x.S01E01.mkv", "Other"), "_/Season 01/Other - S01E01 - Title.mkv"],
  ])("takes metadata as data: %s", async (name, item, proposed) => {
    const row = await propose(item, settingsWith(name.endsWith("ids none") ? ids("none") : () => {}));
    expect(row.proposed).toBe(proposed);
    expect(row.proposed.split("/")).not.toContain("..");
  });

  it("falls back to the plain name when the template cannot render", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const row = await propose(episode("/tv/Show/Season 01/x.S01E02.mkv", "Show", "A/B"), settingsWith(), null as unknown as string);
    expect(row.proposed).toBe("Show/Season 01/Show - S01E02 - A-B.mkv");
    expect(error).toHaveBeenCalledWith("Error rendering episode template:", expect.anything());
  });
});
