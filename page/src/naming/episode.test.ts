import { afterEach, describe, expect, it, vi } from "vitest";
import type { UiSettings } from "../base/settingsModel";
import { fakeNamingBridge } from "../test/fakeNamingBridge";
import { settingsWith } from "../test/settings";
import { episodeRunsListed, episodesInName, proposeEpisodeName } from "./episode";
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

async function propose(
  item: EpisodePreviewItem,
  settings = settingsWith(),
  template = settings.templates.episode,
  roots = ["/tv"],
  listed?: { season: number; first: number; last: number },
) {
  return proposeEpisodeName(item, template, settings.tv.seasonFolders, settings, "/srv/tv", roots, fakeNamingBridge().bridge, listed);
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

  it.each([
    ["S04E12E13E14", [4, 12, 14]],
    ["S01E01-E02-E03", [1, 1, 3]],
    ["S61E120-E121", [61, 120, 121]],
    ["s02e05e06e07e08", [2, 5, 8]],
    ["S02E05-06-07-08", [2, 5, 8]],
    ["S02E5-6", [2, 5, 6]],
    ["S05E101-102-103", [5, 101, 103]],
    ["S01E999-E1000", [1, 999, 1000]],
    ["S03E07-08.720p", [3, 7, 8]],
    // A bare number one digit wider counts when it follows closely: the run crosses a power of ten.
    ["S1E9-10", [1, 9, 10]],
    ["S01E99-100", [1, 99, 100]],
    ["S01E998-1002", [1, 998, 1002]],
    // A bare number far above, of other width or with a letter after it is no episode: a
    // resolution, a year.
    ["S01E01-720p", [1, 1, 1]],
    ["S01E01-1080", [1, 1, 1]],
    ["S05E10-2019", [5, 10, 10]],
    ["S01E09-10p", [1, 9, 9]],
    ["S01E01E02-1080", [1, 1, 2]],
    // Each episode after the one before; the run ends at the first that is not.
    ["S01E03-E02", [1, 3, 3]],
    ["S01E01E02E02E03", [1, 1, 2]],
    ["S01E12345", null],
    ["Show.2019.mkv", null],
  ] as const)("the name %s carries season and episodes %j", (name, expected) => {
    const run = episodesInName(`Show.${name}.mkv`);
    expect(run && [run.season, run.first, run.last]).toEqual(expected);
  });

  it("takes the run of episodes the server lists for one file, all of one season", () => {
    const item = (file: string, season: number | undefined, index: number | undefined) => ({ ...episode(file), season, index });
    const runs = episodeRunsListed([
      item("/tv/a.mkv", 4, 13),
      item("/tv/a.mkv", 4, 12),
      item("/tv/b.mkv", 1, 1),
      item("/tv/a.mkv", 4, 14),
      item("/tv/c.mkv", 1, 1),
      item("/tv/c.mkv", 2, 2),
      item("/tv/d.mkv", 1, undefined),
      item("/tv/d.mkv", 1, 2),
    ]);
    expect(Object.fromEntries(runs)).toEqual({ "/tv/a.mkv": { season: 4, first: 12, last: 14 } });
  });

  it.each([
    ["the name's run", "/tv/Lost/Season 04/Lost.S04E12E13E14.mkv", 12, undefined, "Lost - S04E12-E14 - Title (Episodes 12-14).mkv"],
    ["three digits", "/tv/Lost/Season 04/Lost.S04E120-E121.mkv", 120, undefined, "Lost - S04E120-E121 - Title (Episodes 120-121).mkv"],
    ["the server's run first", "/tv/Lost/Season 04/Lost.S04E12E13E14.mkv", 12, { season: 4, first: 12, last: 13 }, "Lost - S04E12-E13 - Title (Episodes 12-13).mkv"],
    ["the server's run, a name of one episode", "/tv/Lost/Season 04/Lost.S04E12.mkv", 12, { season: 4, first: 12, last: 14 }, "Lost - S04E12-E14 - Title (Episodes 12-14).mkv"],
    ["a later episode of the server's run", "/tv/Lost/Season 04/Lost.S04E12.mkv", 13, { season: 4, first: 12, last: 14 }, "Lost - S04E13 - Title.mkv"],
    ["a run that starts elsewhere", "/tv/Lost/Season 04/Lost.S04E12E13.mkv", 13, undefined, "Lost - S04E13 - Title.mkv"],
    ["a resolution", "/tv/Lost/Season 04/Lost.S04E12-720p.mkv", 12, undefined, "Lost - S04E12 - Title.mkv"],
  ] as const)("writes first to last of the file's episodes: %s", async (_, file, index, listed, name) => {
    const row = await propose(episode(file, "Lost", "Title", { season: 4, index }), settingsWith(), undefined, ["/tv"], listed);
    expect(row.proposed).toBe(`Lost/Season 04/${name}`);
  });

  it.each([
    ["an episode titled Special", "/tv/Lost/Season 01/Lost.S01E14.720p.HDTV.mkv", [1, 14], "Special", "Lost/Season 01/Lost - S01E14 - Special.mkv", []],
    ["the title written in the name", "/tv/Lost/Season 01/Lost - S01E14 - Special.mkv", [1, 14], "Special", "Lost/Season 01/Lost - S01E14 - Special.mkv", []],
    ["Christmas Special", "/tv/Ghosts/Season 02/Ghosts.S02E07.Christmas.Special.mkv", [2, 7], "Christmas Special", "Ghosts/Season 02/Ghosts - S02E07 - Christmas Special.mkv", []],
    ["Special Education", "/tv/Glee/Season 02/Glee.S02E09.Special.Education.mkv", [2, 9], "Special Education", "Glee/Season 02/Glee - S02E09 - Special Education.mkv", []],
    ["a title that says uncut", "/tv/Show/Season 01/Show.S01E05.Uncut.mkv", [1, 5], "Uncut", "Show/Season 01/Show - S01E05 - Uncut.mkv", []],
    ["a release name that says special", "/tv/Ghosts/Season 02/Ghosts.S02E07.Christmas.Special.mkv", [2, 7], "The Ghost of Christmas", "Ghosts/Season 00/Ghosts - S00E07 - The Ghost of Christmas.mkv", ["ova-detected"]],
    // Named so by an earlier run, the server still listing its own season: the file stays.
    ["a name in season 0 with the server's episode", "/tv/Ghosts/Season 00/Ghosts - S00E07 - The Ghost of Christmas.mkv", [2, 7], "The Ghost of Christmas", "Ghosts/Season 00/Ghosts - S00E07 - The Ghost of Christmas.mkv", ["ova-detected"]],
    ["a name in season 0 with another episode", "/tv/Ghosts/Season 00/Ghosts - S00E03 - The Ghost of Christmas.mkv", [2, 7], "The Ghost of Christmas", "Ghosts/Season 02/Ghosts - S02E07 - The Ghost of Christmas.mkv", []],
    ["a run named in season 0 keeps its range", "/tv/Ghosts/Season 00/Ghosts - S00E07-E08 - Two (Episodes 7-8).mkv", [2, 7], "Two", "Ghosts/Season 00/Ghosts - S00E07-E08 - Two (Episodes 7-8).mkv", ["ova-detected", "multi-episode-normalized"]],
  ] as const)("specials by the file's words, never the episode's title: %s", async (_, file, [season, index], title, proposed, flags) => {
    const row = await propose(episode(file, proposed.split("/")[0], title, { season, index }));
    expect(row).toMatchObject({ proposed, flags });
  });

  it.each([
    ["a show called Extras keeps its season folder", "/tv/Extras/Season 01/Extras.S01E01.Ben.Stiller.mkv", "Extras", "Ben Stiller", "Extras/Season 01/Extras - S01E01 - Ben Stiller.mkv", []],
    ["its own extras folder is one", "/tv/Extras/Extras/Extras.S01E01.Ben.Stiller.mkv", "Extras", "Ben Stiller", "Extras/Extras - S01E01 - Ben Stiller.mkv", ["moved-to-extras"]],
    ["an extra stays in the library's extras folder", "/tv/Extras/Show - S00E01 - Title.mkv", "Show", "Title", "Extras/Show - S00E01 - Title.mkv", ["ova-detected", "moved-to-extras"]],
    ["an extras folder below the show's", "/tv/Show/Extras/Show.S01E02.mkv", "Show", "Title", "Extras/Show - S01E02 - Title.mkv", ["moved-to-extras"]],
  ] as const)("extras: %s", async (_, file, show, title, proposed, flags) => {
    const row = await propose(episode(file, show, title, { season: 1 }));
    expect(row).toMatchObject({ proposed, flags });
  });
});
