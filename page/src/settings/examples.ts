// The example panels of the Movies, TV Shows and Music tabs: fixed sample titles and how the
// working copy's choices would name and arrange them. They illustrate the settings; the names the
// application proposes for real items come from the naming engine.
import { editionTitleOfSlug } from "../naming/editions";
import { withoutIdReferences } from "../naming/episode";
import { fillGivenFields, zeroPad } from "../naming/template";
import type { UiSettings } from "../base/settingsModel";

type Movies = UiSettings["movies"];
type Tv = UiSettings["tv"];
type Music = UiSettings["music"];

const two = (value: number) => zeroPad(value, 2);

export const COLLECTION_SAMPLES = [
  { label: "Star Wars: A New Hope (1977)", title: "Star Wars: A New Hope", year: 1977, collection: "Star Wars Collection" },
  { label: "Star Wars: Empire Strikes Back (1980)", title: "Star Wars: Empire Strikes Back", year: 1980, collection: "Star Wars Collection" },
  { label: "The Matrix (1999)", title: "The Matrix", year: 1999, collection: null },
  { label: "Blade Runner (1982)", title: "Blade Runner", year: 1982, collection: null },
] as const;

function collectionFolder(name: string, naming: string): string {
  if (naming === "prefix_") return `_${name}`;
  if (naming === "prefix_collection") return `Collection - ${name}`;
  if (naming === "suffix_collection") return `${name} (Collection)`;
  return name;
}

export function collectionLines(movies: Movies): string[] {
  const { enabled, mode, naming } = movies.collections;
  const members = (name: string) => COLLECTION_SAMPLES.filter((sample) => sample.collection === name).length;
  return COLLECTION_SAMPLES.map(({ title, year, collection }) => {
    const file = `${title} (${year}).mkv`;
    // "Only if 2+" gives a collection its folder only when at least two samples belong to it.
    if (!enabled || collection === null || (mode === "if2plus" && members(collection) < 2)) return file;
    return `${collectionFolder(collection, naming)}/${file}`;
  });
}

export const FOLDER_SAMPLES = [
  { title: "The Matrix", year: 1999, genre: "Sci-Fi" },
  { title: "Avatar: The Way of Water", year: 2022, genre: "Adventure" },
  { title: "Dune", year: 2021, genre: "Sci-Fi" },
  { title: "Blade Runner 2049", year: 2017, genre: "Sci-Fi" },
  { title: "An Inconvenient Truth", year: 2006, genre: "Documentary" },
] as const;

const ALPHA_RANGES = ["A-D", "E-H", "I-L", "M-P", "Q-T", "U-Z"];

function letterOf(title: string, articles: string): string {
  const text = articles === "ignore" ? title.replace(/^(the|a|an)\s+/i, "") : title;
  const letter = text.charAt(0).toUpperCase();
  return /^[A-Z]$/.test(letter) ? letter : "Other";
}

/** The range folder of a letter folder: "A-D" … "U-Z" (the last range holds six letters), else "Other". */
export function alphaRangeOf(letter: string): string {
  return ALPHA_RANGES.find((range) => letter.length === 1 && letter >= range[0] && letter <= range[2]) ?? "Other";
}

export function folderStructureLines(movies: Movies): string[] {
  return FOLDER_SAMPLES.map(({ title, year, genre }) => {
    let path: string;
    if (movies.folderStructureBehavior === "preserve_existing") path = title;
    else if (movies.folderStructure === "none") path = movies.ownFolderPerMovie ? `${title}/${title}` : title;
    else if (movies.folderStructure === "alpha") path = `${letterOf(title, movies.alphaArticleHandling)}/${title}`;
    else if (movies.folderStructure === "alpha_ranges") path = `${alphaRangeOf(letterOf(title, movies.alphaArticleHandling))}/${title}`;
    else if (movies.folderStructure === "genre") path = `${genre}/${title}`;
    else if (movies.folderStructure === "year_decade") path = `${Math.floor(year / 10) * 10}s/${title}`;
    else return "";
    if (movies.chronologicalPrefix === "none") return path;
    const cut = path.lastIndexOf("/") + 1;
    return `${path.slice(0, cut)}${year} - ${path.slice(cut)}`;
  });
}

interface SampleIds {
  imdb?: string;
  tvdb?: string;
  tmdb?: string;
}

export const EDITION_SAMPLES: readonly { label: string; title: string; year: number; edition: string; ids: SampleIds; carriesId: boolean }[] = [
  { label: "The Matrix (1999) [Extended]", title: "The Matrix", year: 1999, edition: "extended", ids: { imdb: "tt0133093", tmdb: "603" }, carriesId: false },
  {
    label: "Blade Runner (1982) [Director's Cut]",
    title: "Blade Runner",
    year: 1982,
    edition: "directors-cut",
    ids: { imdb: "tt0083658", tvdb: "78" },
    carriesId: false,
  },
  { label: "Alien (1979) [Theatrical]", title: "Alien", year: 1979, edition: "theatrical", ids: { imdb: "tt0078748", tmdb: "348" }, carriesId: false },
  {
    label: "Dune (2021) {imdb-tt1160419} [Extended]",
    title: "Dune",
    year: 2021,
    edition: "extended",
    ids: { imdb: "tt1160419", tmdb: "438631" },
    carriesId: true,
  },
];

function editionPart(mode: string, edition: string): string {
  if (mode === "preserve") return ` {edition-${edition}}`;
  if (mode === "expand") return ` - ${editionTitleOfSlug(edition)}`;
  if (mode === "both") return ` - ${editionTitleOfSlug(edition)} {edition-${edition}}`;
  return "";
}

function idsPart(ids: string, sample: (typeof EDITION_SAMPLES)[number]): string {
  if (ids === "auto_append_all") {
    return (["imdb", "tvdb", "tmdb"] as const)
      .filter((kind) => sample.ids[kind])
      .map((kind) => ` {${kind}-${sample.ids[kind]}}`)
      .join("");
  }
  if (ids === "preserve" && sample.carriesId) return ` {imdb-${sample.ids.imdb}}`;
  return "";
}

export function editionLines(movies: Movies): string[] {
  return EDITION_SAMPLES.map(
    (sample) => `${sample.title} (${sample.year})${editionPart(movies.editions.mode, sample.edition)}${idsPart(movies.ids, sample)}.mkv`,
  );
}

export const TV_STRUCTURE_SAMPLES = [
  { label: "Breaking Bad S01E01 Pilot", type: "Regular TV Show", show: "Breaking Bad", season: 1, episode: 1, title: "Pilot" },
  {
    label: "Stranger Things S03E08 The Battle of Starcourt",
    type: "Regular TV Show",
    show: "Stranger Things",
    season: 3,
    episode: 8,
    title: "The Battle of Starcourt",
  },
  { label: "The Office S02E01 The Dundies", type: "Mini-series", show: "The Office", season: 2, episode: 1, title: "The Dundies" },
] as const;

export function tvStructureLines(tv: Tv): string[] {
  return TV_STRUCTURE_SAMPLES.map(({ type, show, season, episode, title }) => {
    if (type === "Mini-series" && !tv.treatMiniSeriesAsTv) return `${show}/${title}.mkv`;
    const folder = tv.seasonFolders ? `${show}/Season ${two(season)}/` : "";
    return `${folder}${show} - S${two(season)}E${two(episode)} - ${title}.mkv`;
  });
}

type EpisodeMark = "ova" | "multi" | "cut" | null;

export const EPISODE_SAMPLES: readonly { label: string; show: string; season: number; episode: number; title: string; year: number; mark: EpisodeMark }[] = [
  { label: "Breaking Bad S01E01 Pilot", show: "Breaking Bad", season: 1, episode: 1, title: "Pilot", year: 2008, mark: null },
  {
    label: "Stranger Things S03E08 The Battle of Starcourt",
    show: "Stranger Things",
    season: 3,
    episode: 8,
    title: "The Battle of Starcourt",
    year: 2019,
    mark: null,
  },
  { label: "The Office S02E01 The Dundies", show: "The Office", season: 2, episode: 1, title: "The Dundies", year: 2005, mark: null },
  { label: "Attack on Titan S00 OVA 1", show: "Attack on Titan", season: 1, episode: 1, title: "OVA 1", year: 2013, mark: "ova" },
  { label: "Doctor Who S08E01-02 Deep Breath", show: "Doctor Who", season: 8, episode: 1, title: "Deep Breath", year: 2014, mark: "multi" },
  { label: "Game of Thrones S08E67 Extended Cut", show: "Game of Thrones", season: 8, episode: 6, title: "The Iron Throne", year: 2019, mark: "cut" },
];

/** The episode panel's lines: the episode template filled for each sample; other placeholders stay. */
export function episodeLines(tv: Tv, template: string): string[] {
  const used = tv.ids === "none" ? withoutIdReferences(template) : template;
  return EPISODE_SAMPLES.map((sample) => {
    const season = sample.mark === "ova" && tv.detectOVAsSeason00 ? 0 : sample.season;
    const title = sample.mark === "multi" && tv.normalizeMultiEpisode ? `${sample.title} (Episodes ${sample.episode}-2)` : sample.title;
    const name = fillGivenFields(used, { showTitle: sample.show, season, episode: sample.episode, title, year: sample.year }, 2);
    const show = tv.ids === "preserve" ? `${sample.show} {tvdb-377543}/` : `${sample.show}/`;
    let line = `${show}${tv.seasonFolders ? `Season ${two(season)}/` : ""}${name}`;
    if (sample.mark === "cut" && tv.detectCuts) line += " [CUT]";
    if (tv.ids === "auto_append_all") line += " {imdb-tt1234567} {tvdb-123456}";
    return line;
  });
}

export function detectionFeatures(tv: Tv): string[] {
  return [
    tv.detectOVAsSeason00 && "• OVAs/Specials → Season 00",
    tv.normalizeMultiEpisode && "• Multi-episode normalization",
    tv.detectCuts && "• Cut/edition detection",
    tv.warnEpisodeCountMismatch && "• Episode count validation",
  ].filter((line): line is string => typeof line === "string");
}

export function structureFeatures(tv: Tv): string[] {
  const ids = { preserve: "• IDs in folder names", auto_append_all: "• IDs in filenames", none: "• No IDs" } as Record<string, string>;
  return [
    tv.seasonFolders ? "• Season folders" : "• No season folders (episodes in series folder)",
    !tv.treatMiniSeriesAsTv && "• Mini-series as movies",
    Object.hasOwn(ids, tv.ids) && ids[tv.ids],
  ].filter((line): line is string => typeof line === "string");
}

export const MUSIC_SAMPLES = [
  {
    label: "Velmora Drift - Random Access Memories - 01 - Give Life Back to Music.mp3",
    artist: "Velmora Drift",
    album: "Random Access Memories",
    track: 1,
    title: "Give Life Back to Music",
    disc: 1,
  },
  { label: "Orla Venn - Kind of Blue - 02 - So What.mp3", artist: "Orla Venn", album: "Kind of Blue", track: 2, title: "So What", disc: 1 },
  { label: "Quintel Harrow - OK Computer - 1-03 - Let Down.mp3", artist: "Quintel Harrow", album: "OK Computer", track: 3, title: "Let Down", disc: 1 },
] as const;

export function musicLines(music: Music): string[] {
  return MUSIC_SAMPLES.map(({ artist, album, track, title, disc }) => {
    const name = music.normalizeTrackNumbers ? `${two(track)} - ${title}` : title;
    if (!music.formatAAT) return `${name}.mp3`;
    const discFolder = music.discSubfolders && disc > 1 ? `Disc ${disc}/` : "";
    return `${artist}/${album}/${discFolder}${name}.mp3`;
  });
}
