// The page's one settings object: every preference, the naming templates and the hand-made
// metadata corrections. Values are not checked against the listed choices: each reader compares
// with the values it knows and falls through otherwise, so option types stay open.

/** A choice among known values; a stored or imported value outside them is kept as it is. */
type Choice<T extends string> = T | (string & {});

export type ThemePreference = Choice<"dark" | "light" | "system">;
export type AuthPersistence = Choice<"none" | "secure" | "file">;

export interface EditionParser {
  id: string;
  name: string;
  category: Choice<"content" | "technical">;
  enabled: boolean;
}

export type ManualFixMediaType = Choice<"movie" | "episode" | "music">;

export interface ManualFixOverrides {
  title?: string;
  year?: number;
  editionTitle?: string;
  edition?: string;
  showTitle?: string;
  episodeTitle?: string;
  season?: number;
  episode?: number;
  track?: string;
}

export interface ManualFix {
  ratingKey: string;
  mediaType: ManualFixMediaType;
  overrides: ManualFixOverrides;
  /** Milliseconds since the Unix epoch of the last write. */
  createdAt: number;
}

export interface UiSettings {
  general: {
    previewBeforeRename: boolean;
    saveRenameLog: { txt: boolean; csv: boolean; json: boolean };
    autoRollbackLog: boolean;
    authPersistence: AuthPersistence;
    theme: ThemePreference;
    encoding: { mode: Choice<"unicode" | "transliterate" | "ascii">; highlightNonLatin: boolean };
    conflictHandling: Choice<"skip" | "overwrite" | "suffix2">;
    safety: { pathLengthCheck: boolean; reservedNamesCheck: boolean; permissionsCheck: boolean };
    pagination: { defaultMovieLimit: number; defaultShowLimit: number; defaultMusicLimit: number };
    subtitles: {
      renameWithVideo: boolean;
      preserveLanguageCodes: boolean;
      languageCodeHandling: Choice<"preserve" | "normalize" | "strip">;
      skipSubtitles: boolean;
      convertToUtf8: boolean;
      backupBeforeConversion: boolean;
      skipUncertainEncoding: boolean;
    };
  };
  movies: {
    collections: {
      enabled: boolean;
      mode: Choice<"always" | "if2plus">;
      naming: Choice<"original" | "prefix_" | "prefix_collection" | "suffix_collection">;
    };
    chronologicalPrefix: Choice<"none" | "year" | "collection_order">;
    folderStructure: Choice<"none" | "alpha" | "alpha_ranges" | "genre" | "year_decade">;
    alphaArticleHandling: Choice<"ignore" | "include">;
    folderStructureBehavior: Choice<"intelligent" | "reorganize_all" | "preserve_existing">;
    ownFolderPerMovie: boolean;
    editions: {
      mode: Choice<"preserve" | "expand" | "both" | "none">;
      createFromFilenames: boolean;
      createMultipleTags: boolean;
      parsers: EditionParser[];
    };
    ids: Choice<"none" | "preserve" | "auto_append_all">;
    specials: { moveExtras: boolean; markISO: boolean };
    subtitles: {
      forcedSdhHandling: Choice<"preserve" | "normalize" | "strip">;
      unknownSubtitleHandling: Choice<"preserve" | "append_unk">;
    };
  };
  tv: {
    seasonFolders: boolean;
    treatMiniSeriesAsTv: boolean;
    detectCuts: boolean;
    detectOVAsSeason00: boolean;
    normalizeMultiEpisode: boolean;
    warnEpisodeCountMismatch: boolean;
    ids: Choice<"none" | "preserve" | "auto_append_all">;
    specials: { moveExtras: boolean; markISO: boolean };
    subtitles: {
      flattenPerEpisodeSubfolders: boolean;
      handleNonMatchingNames: boolean;
      multiSubHandling: Choice<"preserve" | "number" | "first_only">;
    };
  };
  music: { formatAAT: boolean; discSubfolders: boolean; normalizeTrackNumbers: boolean };
  misc: {
    unmatchedHandling: Choice<"leave" | "move_unmatched" | "move_extras" | "delete">;
    nonMediaHandling: Choice<"skip" | "move_extras" | "delete">;
    warnings: { pathLength: boolean; reservedNames: boolean; nonMediaDetection: boolean };
    characterReplacement: {
      separators: Choice<"-" | "_" | "remove">;
      quotes: Choice<"'" | "`" | "remove">;
      wildcards: Choice<"-" | "remove">;
      brackets: Choice<"()" | "[]" | "remove">;
      general: Choice<"-" | "_" | "remove">;
    };
  };
  templates: { movie: string; episode: string; music: string };
  manualFixes: ManualFix[];
}

const parser = (id: string, name: string, category: "content" | "technical"): EditionParser => ({
  id,
  name,
  category,
  enabled: category === "content",
});

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object") {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
}

/** The defaults; frozen, so no reader can change them by mistake. */
export const DEFAULT_SETTINGS: UiSettings = deepFreeze({
  general: {
    previewBeforeRename: true,
    saveRenameLog: { txt: false, csv: false, json: true },
    autoRollbackLog: true,
    authPersistence: "secure",
    theme: "dark",
    encoding: { mode: "unicode", highlightNonLatin: true },
    conflictHandling: "skip",
    safety: { pathLengthCheck: true, reservedNamesCheck: true, permissionsCheck: true },
    pagination: { defaultMovieLimit: 200, defaultShowLimit: 20, defaultMusicLimit: 200 },
    subtitles: {
      renameWithVideo: true,
      preserveLanguageCodes: true,
      languageCodeHandling: "preserve",
      skipSubtitles: false,
      convertToUtf8: false,
      backupBeforeConversion: true,
      skipUncertainEncoding: true,
    },
  },
  movies: {
    collections: { enabled: true, mode: "always", naming: "original" },
    chronologicalPrefix: "none",
    folderStructure: "none",
    alphaArticleHandling: "ignore",
    folderStructureBehavior: "intelligent",
    ownFolderPerMovie: true,
    editions: {
      mode: "preserve",
      createFromFilenames: true,
      createMultipleTags: true,
      parsers: [
        parser("directors-cut", "Director's Cut", "content"),
        parser("extended", "Extended Edition", "content"),
        parser("unrated", "Unrated", "content"),
        parser("theatrical", "Theatrical Cut", "content"),
        parser("remastered", "Remastered", "content"),
        parser("special", "Special Edition", "content"),
        parser("collectors", "Collector's Edition", "content"),
        parser("deluxe", "Deluxe Edition", "content"),
        parser("anniversary", "Anniversary Edition", "content"),
        parser("ultimate", "Ultimate Edition", "content"),
        parser("diamond", "Diamond Edition", "content"),
        parser("platinum", "Platinum Edition", "content"),
        parser("gold", "Gold Edition", "content"),
        parser("silver", "Silver Edition", "content"),
        parser("steelbook", "Steelbook Edition", "content"),
        parser("criterion", "Criterion Collection", "content"),
        parser("imax", "IMAX Edition", "technical"),
        parser("4k", "4K Edition", "technical"),
        parser("hdr", "HDR Edition", "technical"),
        parser("atmos", "Dolby Atmos Edition", "technical"),
        parser("bluray", "Blu-ray Edition", "technical"),
        parser("dvd", "DVD Edition", "technical"),
        parser("web", "Web Edition", "technical"),
        parser("hdtv", "HDTV Edition", "technical"),
      ],
    },
    ids: "preserve",
    specials: { moveExtras: true, markISO: true },
    subtitles: { forcedSdhHandling: "preserve", unknownSubtitleHandling: "preserve" },
  },
  tv: {
    seasonFolders: true,
    treatMiniSeriesAsTv: true,
    detectCuts: true,
    detectOVAsSeason00: true,
    normalizeMultiEpisode: true,
    warnEpisodeCountMismatch: true,
    ids: "preserve",
    specials: { moveExtras: true, markISO: true },
    subtitles: { flattenPerEpisodeSubfolders: true, handleNonMatchingNames: true, multiSubHandling: "preserve" },
  },
  music: { formatAAT: true, discSubfolders: true, normalizeTrackNumbers: true },
  misc: {
    unmatchedHandling: "leave",
    nonMediaHandling: "skip",
    warnings: { pathLength: true, reservedNames: true, nonMediaDetection: true },
    characterReplacement: { separators: "-", quotes: "'", wildcards: "-", brackets: "()", general: "-" },
  },
  templates: {
    movie: "{title}[ ({year})]{ext}",
    episode: "{showTitle} - S{season:02}E{episode:02} - {title}{ext}",
    music: "{artist}/{album}/{trackNumber:02} - {track}{ext}",
  },
  manualFixes: [],
} satisfies UiSettings);

/**
 * The settings with `fix` stored: it replaces the entry of the same rating key in its place
 * (whatever that entry's media type), or goes last. `createdAt` becomes now; the input is not
 * changed.
 */
export function upsertManualFix(settings: UiSettings, fix: ManualFix, now: number = Date.now()): UiSettings {
  const entry: ManualFix = { ...fix, createdAt: now };
  const at = settings.manualFixes.findIndex((existing) => existing.ratingKey === fix.ratingKey);
  const manualFixes =
    at === -1 ? [...settings.manualFixes, entry] : settings.manualFixes.map((existing, i) => (i === at ? entry : existing));
  return { ...settings, manualFixes };
}
