import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SETTINGS, type UiSettings } from "../base/settingsModel";
import { fakeNamingBridge } from "../test/fakeNamingBridge";
import { settingsWith } from "../test/settings";
import { proposeMovieName } from "./movie";
import type { MoviePreviewItem, NamingBridge } from "./proposal";

const ROOTS = ["/movies"];
const movie = (file: string, extra: Partial<MoviePreviewItem> = {}): MoviePreviewItem => ({
  type: "movie",
  ratingKey: "7",
  title: "Inception",
  year: 2010,
  file,
  plexPath: file,
  ...extra,
});
const fixFor = (overrides: Record<string, unknown>) => (s: UiSettings) => {
  s.manualFixes = [{ ratingKey: "7", mediaType: "movie", overrides, createdAt: 1 }];
};
const mode = (value: string) => (s: UiSettings) => {
  s.movies.editions.mode = value;
};

async function propose(item: MoviePreviewItem, settings = settingsWith(), template = settings.templates.movie, bridge?: NamingBridge) {
  return proposeMovieName(item, template, "", settings, "/srv/movies", ROOTS, bridge ?? fakeNamingBridge().bridge);
}

afterEach(() => vi.restoreAllMocks());

describe("proposeMovieName", () => {
  const extended = "/movies/Inception.2010.Extended.mkv";
  it.each([
    ["edition token kept", extended, {}, settingsWith(), "Inception/Inception (2010) {edition-extended}.mkv", "good", []],
    ["edition expanded", extended, {}, settingsWith(mode("expand")), "Inception/Inception (2010) - Extended Edition.mkv", "good", []],
    ["edition both ways", extended, {}, settingsWith(mode("both")), "Inception/Inception (2010) - Extended Edition {edition-extended}.mkv", "good", []],
    ["edition left out", extended, {}, settingsWith(mode("none")), "Inception/Inception (2010).mkv", "good", []],
    ["the server's folder is kept", "/movies/Inception (2010)/inception.mkv", {}, settingsWith(), "Inception (2010)/Inception (2010).mkv", "good", []],
    ["no folder of its own", "/movies/Inception.mkv", {}, settingsWith((s) => (s.movies.ownFolderPerMovie = false)), "Inception (2010).mkv", "good", []],
    ["manual fix", extended, {}, settingsWith(fixFor({ title: "Dune", year: 2021 })), "Dune/Dune (2021) {edition-extended}.mkv", "good", []],
    ["a fixed year of 0 is ignored", extended, {}, settingsWith(fixFor({ year: 0 })), "Inception/Inception (2010) {edition-extended}.mkv", "good", []],
    ["edition title only, expanded", "/movies/Inception.mkv", {}, settingsWith((s) => { fixFor({ editionTitle: "Special Cut" })(s); mode("expand")(s); }), "Inception/Inception (2010) - Special Cut.mkv", "good", []],
    ["edition title only, preserved", "/movies/Inception.mkv", {}, settingsWith(fixFor({ editionTitle: "Special Cut" })), "Inception/Inception (2010).mkv", "good", []],
    ["extras", "/movies/Film/Film - Trailer.mkv", { title: "Film", year: undefined }, settingsWith(), "Extras/Film.mkv", "good", ["moved-to-extras"]],
    ["disc image", "/movies/Film.iso", { title: "Film", year: undefined }, settingsWith(), "Film/Film [ISO].iso", "good", ["marked-iso"]],
    ["disc image not marked", "/movies/Film.iso", { title: "Film", year: undefined }, settingsWith((s) => (s.movies.specials.markISO = false)), "Film/Film.iso", "good", []],
    ["upper-case extension", "/movies/Film.MKV", { title: "Film", year: undefined }, settingsWith(), "Film/Film.MKV", "good", []],
    ["a path outside the roots keeps its folders", "D:\\Movies\\Heat (1995)\\heat.mkv", { title: "Heat", year: 1995 }, settingsWith(), "D:/Movies/Heat (1995)/Heat (1995).mkv", "unmatched", ["unmapped"]],
  ] as const)("%s", async (_, file, extra, settings, proposed, status, flags) => {
    const row = await propose(movie(file, extra), settings);
    expect(row).toMatchObject({ id: "7", kind: "movie", proposed, status, flags });
  });

  // What a mode writes for an edition, the next run reads back as that same edition: words only
  // where the parsers read them back so, else the token the media server reads.
  it.each([
    ["the server's edition title, preserved", "/movies/Inception.mkv", { edition: "Extended Director's Cut" }, settingsWith(), "Inception/Inception (2010) {edition-Extended Director's Cut}.mkv"],
    ["the server's edition title the parsers read back, expanded", "/movies/Inception.mkv", { edition: "Director's Cut" }, settingsWith(mode("expand")), "Inception/Inception (2010) - Director's Cut.mkv"],
    ["the server's edition title, expanded, file names not read", "/movies/Inception.mkv", { edition: "Director's Cut" }, settingsWith((s) => { mode("expand")(s); s.movies.editions.createFromFilenames = false; }), "Inception/Inception (2010) {edition-Director's Cut}.mkv"],
    ["a token whose words no parser reads, expanded", "/movies/Inception (2010) {edition-Straight Up}.mkv", {}, settingsWith(mode("expand")), "Inception/Inception (2010) {edition-Straight Up}.mkv"],
    ["a technical token while its parser is off, expanded", "/movies/Inception {edition-IMAX}.mkv", {}, settingsWith(mode("expand")), "Inception/Inception (2010) {edition-IMAX}.mkv"],
    ["a technical token while its parser is on, expanded", "/movies/Inception {edition-IMAX}.mkv", {}, settingsWith((s) => { mode("expand")(s); s.movies.editions.parsers.find((p) => p.id === "imax")!.enabled = true; }), "Inception/Inception (2010) - IMAX Edition.mkv"],
    ["a fixed edition title the parsers read otherwise, expanded", "/movies/Inception.mkv", {}, settingsWith((s) => { fixFor({ editionTitle: "Extended Director's Cut" })(s); mode("expand")(s); }), "Inception/Inception (2010) {edition-Extended Director's Cut}.mkv"],
    ["a fixed edition title the parsers read otherwise, both ways", "/movies/Inception.mkv", {}, settingsWith((s) => { fixFor({ editionTitle: "Extended Director's Cut" })(s); mode("both")(s); }), "Inception/Inception (2010) - Extended Edition Director's Cut {edition-Extended Director's Cut}.mkv"],
    ["the server's edition title holding a slash, preserved", "/movies/Inception.mkv", { edition: "4K/HDR" }, settingsWith(), "Inception/Inception (2010) {edition-4K-HDR}.mkv"],
    ["an edition word that holds the movie's title", "/movies/Heat.1995.Theatrical.Cut.mkv", { title: "Heat", year: 1995 }, settingsWith(mode("expand")), "Heat/Heat (1995) - Theatrical Cut.mkv"],
    ["an edition word that holds the movie's title, preserved", "/movies/It.2017.Extended.mkv", { title: "It", year: 2017 }, settingsWith(), "It/It (2017) {edition-extended}.mkv"],
    ["several edition words, both ways: the title of the ordered token", "/movies/Inception.2010.Directors.Cut.Extended.mkv", {}, settingsWith(mode("both")), "Inception/Inception (2010) - Extended Edition Director's Cut {edition-extended,directors-cut}.mkv"],
    ["an edition named in the movie's own title", "/movies/Payback (2006)/Payback (2006) {edition-Straight Up}.mkv", { title: "Payback: Straight Up", year: 2006 }, settingsWith(), "Payback (2006)/Payback- Straight Up (2006) {edition-Straight Up}.mkv"],
    ["several edition words, both ways, one tag", "/movies/Inception.2010.Extended.Remastered.mkv", {}, settingsWith((s) => { mode("both")(s); s.movies.editions.createMultipleTags = false; }), "Inception/Inception (2010) - Extended Edition {edition-extended}.mkv"],
  ] as const)("%s", async (_, file, extra, settings, proposed) => {
    expect((await propose(movie(file, extra), settings)).proposed).toBe(proposed);
  });

  it("shows the fixed metadata and sends exactly the destination request", async () => {
    const { bridge, calls } = fakeNamingBridge();
    const item = movie("/movies/Inception.2010.Extended.mkv", { year: undefined });
    const settings = settingsWith(fixFor({ title: "Dune", year: 0, edition: "" }));
    await propose(item, settings, settings.templates.movie, bridge);
    expect(item.title).toBe("Dune");
    expect(calls.movieDestinations).toEqual([
      {
        settings: JSON.parse(JSON.stringify(settings)),
        library_roots: ["/movies"],
        items: [{ rating_key: "7", original_path: "/movies/Inception.2010.Extended.mkv", base_name: "Dune {edition-extended}.mkv", title: "Dune", year: null }],
      },
    ]);
    expect(Object.keys(calls.movieDestinations[0])).toEqual(["settings", "library_roots", "items"]);
    expect(Object.keys(calls.movieDestinations[0].items[0])).toEqual(["rating_key", "original_path", "base_name", "title", "year"]);
  });

  it.each([
    ["{title} {edition}{ext}", "Inception/Inception {edition-extended}.mkv"],
    ["{title}[ {imdb}]{ext}", "Inception/Inception {edition-extended}.mkv"],
  ])("template %s gives %s", async (template, proposed) => {
    for (const ids of ["none", "preserve", "auto_append_all"]) {
      const row = await propose(movie("/movies/Inception.2010.Extended.mkv", { year: undefined }), settingsWith((s) => (s.movies.ids = ids)), template);
      expect(row.proposed).toBe(proposed);
    }
  });

  it("keeps the name without a folder when the destinations call fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge } = fakeNamingBridge();
    const settings = settingsWith();
    delete (settings as Partial<UiSettings>).movies;
    const failing = { ...bridge, movieDestinations: () => Promise.reject("Missing movie settings") };
    const row = await propose(movie("/movies/Inception.2010.Extended.mkv"), settingsWith(), DEFAULT_SETTINGS.templates.movie, failing);
    expect(row.proposed).toBe("Inception (2010) {edition-extended}.mkv");
    expect(error).toHaveBeenCalledWith("Failed to compute movie destination via backend", "Missing movie settings");
    // The real command refuses settings without `movies` the same way.
    const bare = await proposeMovieName(movie("/movies/Heat.mkv", { title: "Heat", year: 1995 }), "{title}[ ({year})]{ext}", "", settings, null, ROOTS, bridge);
    expect(bare.proposed).toBe("Heat (1995).mkv");
  });

  it("cleans a folder the native side made, also when it matched a root the page did not", async () => {
    const { bridge } = fakeNamingBridge();
    const madeFolder = { ...bridge, movieDestinations: async () => [{ rating_key: "7", proposed: "Heat: Live/Heat (1995).mkv" }] };
    const row = await propose(movie("D:\\Media\\Movies\\heat.mkv", { title: "Heat", year: 1995 }), settingsWith(), undefined, madeFolder);
    expect(row.proposed).toBe("Heat- Live/Heat (1995).mkv");
    const kept = { ...bridge, movieDestinations: async () => [{ rating_key: "7", proposed: "A: B/Heat (1995).mkv" }] };
    const keptRow = await propose(movie("/movies/A: B/heat.mkv", { title: "Heat", year: 1995 }), settingsWith(), undefined, kept);
    expect(keptRow.proposed).toBe("A: B/Heat (1995).mkv");
  });

  it.each([
    ["a title that climbs out of the library", { title: "../Evil" }, ".. Evil/..-Evil (2010).mkv"],
    ["a title of two dots", { title: ".." }, "_/.. (2010).mkv"],
    ["a title with a slash", { title: "AC/DC: Live" }, "AC DC  Live/AC-DC- Live (2010).mkv"],
  ])("takes metadata as data: %s", async (_, extra, proposed) => {
    const row = await propose(movie("/movies/evil.mkv", extra));
    expect(row.proposed).toBe(proposed);
    expect(row.proposed.split("/")).not.toContain("..");
  });

  it("falls back to the title when the template cannot render", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const row = await propose(movie("/movies/Inception (2010)/x.mkv", { title: "A/B" }), settingsWith(), 42 as unknown as string);
    expect(row.proposed).toBe("Inception (2010)/A-B.mkv");
    expect(error.mock.calls[0][0]).toBe("Error rendering movie template:");
  });
});
