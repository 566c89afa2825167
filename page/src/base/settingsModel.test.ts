import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, upsertManualFix, type ManualFix, type UiSettings } from "./settingsModel";

const at = (object: unknown, path: string) =>
  path.split(".").reduce<unknown>((value, key) => (value as Record<string, unknown>)[key], object);

describe("the defaults", () => {
  it.each([
    ["general.previewBeforeRename", true],
    ["general.saveRenameLog.txt", false],
    ["general.saveRenameLog.json", true],
    ["general.authPersistence", "secure"],
    ["general.theme", "dark"],
    ["general.encoding.mode", "unicode"],
    ["general.encoding.highlightNonLatin", true],
    ["general.conflictHandling", "skip"],
    ["general.safety.pathLengthCheck", true],
    ["general.safety.reservedNamesCheck", true],
    ["general.safety.permissionsCheck", true],
    ["general.pagination.defaultMovieLimit", 200],
    ["general.pagination.defaultShowLimit", 20],
    ["general.pagination.defaultMusicLimit", 200],
    ["general.subtitles.languageCodeHandling", "preserve"],
    ["general.subtitles.convertToUtf8", false],
    ["movies.collections.naming", "original"],
    ["movies.folderStructureBehavior", "intelligent"],
    ["movies.ownFolderPerMovie", true],
    ["movies.editions.mode", "preserve"],
    ["movies.ids", "preserve"],
    ["movies.subtitles.unknownSubtitleHandling", "preserve"],
    ["tv.seasonFolders", true],
    ["tv.specials.markISO", true],
    ["tv.subtitles.multiSubHandling", "preserve"],
    ["music.formatAAT", true],
    ["misc.unmatchedHandling", "leave"],
    ["misc.nonMediaHandling", "skip"],
    ["misc.characterReplacement.separators", "-"],
    ["misc.characterReplacement.quotes", "'"],
    ["misc.characterReplacement.wildcards", "-"],
    ["misc.characterReplacement.brackets", "()"],
    ["misc.characterReplacement.general", "-"],
    ["templates.movie", "{title}[ ({year})]{ext}"],
    ["templates.episode", "{showTitle} - S{season:02}E{episode:02} - {title}{ext}"],
    ["templates.music", "{artist}/{album}/{trackNumber:02} - {track}{ext}"],
  ])("%s is %j", (path, value) => {
    expect(at(DEFAULT_SETTINGS, path)).toEqual(value);
  });

  it("has the seven sections in order, no manual fixes, and the 24 parsers: 16 content on, 8 technical off", () => {
    expect(Object.keys(DEFAULT_SETTINGS)).toEqual(["general", "movies", "tv", "music", "misc", "templates", "manualFixes"]);
    expect(DEFAULT_SETTINGS.manualFixes).toEqual([]);
    const parsers = DEFAULT_SETTINGS.movies.editions.parsers;
    expect(parsers.map((p) => p.id)).toEqual([
      "directors-cut", "extended", "unrated", "theatrical", "remastered", "special", "collectors", "deluxe",
      "anniversary", "ultimate", "diamond", "platinum", "gold", "silver", "steelbook", "criterion",
      "imax", "4k", "hdr", "atmos", "bluray", "dvd", "web", "hdtv",
    ]);
    expect(parsers.filter((p) => p.enabled).every((p) => p.category === "content")).toBe(true);
    expect(parsers.filter((p) => p.enabled)).toHaveLength(16);
    expect(parsers.filter((p) => !p.enabled)).toHaveLength(8);
    expect(parsers[0]).toEqual({ id: "directors-cut", name: "Director's Cut", category: "content", enabled: true });
    expect(parsers[20]).toEqual({ id: "bluray", name: "Blu-ray Edition", category: "technical", enabled: false });
  });

  it("cannot be changed by a reader", () => {
    expect(() => {
      (DEFAULT_SETTINGS.general as { theme: string }).theme = "light";
    }).toThrow();
    expect(() => DEFAULT_SETTINGS.manualFixes.push({} as ManualFix)).toThrow();
  });
});

describe("upsertManualFix", () => {
  const fix = (ratingKey: string, mediaType: string, createdAt = 1): ManualFix => ({
    ratingKey,
    mediaType,
    overrides: { title: `t${ratingKey}` },
    createdAt,
  });
  const withFixes = (...fixes: ManualFix[]): UiSettings => ({ ...DEFAULT_SETTINGS, manualFixes: fixes });

  it("replaces another media type's entry of the same rating key in its place, with a fresh time", () => {
    const fixes = [fix("1", "movie"), fix("2", "episode"), fix("3", "music")].map((f) => Object.freeze(f));
    const before = Object.freeze({ ...withFixes(...fixes), manualFixes: Object.freeze(fixes) as ManualFix[] });
    const after = upsertManualFix(before, { ...fix("2", "movie", 5), overrides: { year: 1999 } }, 1000);
    expect(after.manualFixes).toEqual([
      fix("1", "movie"),
      { ratingKey: "2", mediaType: "movie", overrides: { year: 1999 }, createdAt: 1000 },
      fix("3", "music"),
    ]);
    expect(before.manualFixes.map((f) => f.mediaType)).toEqual(["movie", "episode", "music"]);
    expect(after.general).toBe(before.general);
  });

  it("appends a new rating key and stamps it with the current time", () => {
    const now = Date.now();
    const after = upsertManualFix(withFixes(fix("1", "movie")), fix("9", "music", 0));
    expect(after.manualFixes.map((f) => f.ratingKey)).toEqual(["1", "9"]);
    expect(after.manualFixes[1].createdAt).toBeGreaterThanOrEqual(now);
  });
});
