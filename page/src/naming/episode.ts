// The proposed path of one episode: show folder, season folder and the rendered file name, with
// specials, multi-episode files, cuts and ids recognised in the server's file name.
import type { UiSettings } from "../base/settingsModel";
import { rateProposalNow, type Eventually, type RatedProposal } from "./checks";
import {
  fileNameOf,
  keptReadings,
  matchingLibraryRoot,
  normalisedName,
  relativeToLibraryRoot,
  replaceForbiddenChars,
  withoutTitleWords,
} from "./paths";
import {
  beginProposal,
  guidIds,
  idReferences,
  markDiscImage,
  moveToExtras,
  nativeNamingBridge,
  renderFileName,
  textOf,
  toNfc,
  type EpisodePreviewItem,
  type NamingBridge,
  type PreviewItem,
} from "./proposal";
import { zeroPad } from "./template";

const SPECIALS = [/\bova\b/, /\bovas\b/, /\bspecial\b/, /\bspecials\b/, /\bextra\b/, /\bextras\b/, /\bprologue\b/, /\bepilogue\b/];
const CUTS = [/\bextended\b/, /\buncut\b/, /\bdirector'?s?\s*cut\b/, /\btheatrical\b/, /\bunrated\b/, /\bremastered\b/];
// "S04E12", then the episodes after it: "E13E14", "-E13-E14" or "-13-14".
const FIRST_EPISODE = /S(\d{1,2})E(\d{1,4})(?!\d)/i;
const NEXT_EPISODE = /(-?)(E?)(\d{1,4})(?!\d)/iy;
const LETTER = /\p{L}/u;

/** The run of episodes one file holds, first to last. */
export interface EpisodeRun {
  season: number;
  first: number;
  last: number;
}

/**
 * The season and the run of episodes the file name carries: "S04E12E13E14", "S01E01-E02-E03",
 * "S61E120-121"; first and last are one for a file of one episode. A number after a bare "-" is an
 * episode only when followed by no letter and either written with as many digits as the one
 * before it or at most nine above it ("S01E9-10", "S01E99-100"), so "S01E01-720p", "S01E01-1080"
 * and "S01E01-2019" hold one episode; each episode comes after the one before. Null for a name
 * without "SxxEyy".
 */
export function episodesInName(fileName: string): EpisodeRun | null {
  const start = FIRST_EPISODE.exec(fileName);
  if (!start) return null;
  let digits = start[2];
  const first = Number(digits);
  let last = first;
  NEXT_EPISODE.lastIndex = start.index + start[0].length;
  for (let next = NEXT_EPISODE.exec(fileName); next; next = NEXT_EPISODE.exec(fileName)) {
    const [, dash, e, number] = next;
    const bare = e === "";
    const near = number.length === digits.length || Number(number) - last <= 9;
    if (bare && (dash === "" || !near || LETTER.test(fileName.charAt(NEXT_EPISODE.lastIndex)))) break;
    if (Number(number) <= last) break;
    last = Number(number);
    digits = number;
  }
  return { season: Number(start[1]), first, last };
}

/**
 * For each file the server lists as more than one episode of one season, the run it holds: first
 * to last of those episodes, whatever the file's name says.
 */
export function episodeRunsListed(items: readonly PreviewItem[]): Map<string, EpisodeRun> {
  const byFile = new Map<string, EpisodeRun | null>();
  for (const item of items) {
    if (item.type !== "episode") continue;
    const own = typeof item.season === "number" && typeof item.index === "number" ? item.index : null;
    if (!byFile.has(item.file)) {
      byFile.set(item.file, own === null ? null : { season: item.season!, first: own, last: own });
      continue;
    }
    const run = byFile.get(item.file);
    byFile.set(
      item.file,
      run && own !== null && item.season === run.season ? { season: run.season, first: Math.min(run.first, own), last: Math.max(run.last, own) } : null,
    );
  }
  const runs = new Map<string, EpisodeRun>();
  for (const [file, run] of byFile) if (run && run.last > run.first) runs.set(file, run);
  return runs;
}

// A reference to the episode number written after "E", as in "S{season:02}E{episode:02}".
const EPISODE_AFTER_E = /([Ee])\{episode(:\d+)?\}/g;

/**
 * The template with each "E{episode}" made to carry the file's run of episodes in the server's
 * form ("E01-E02"), so the server still finds every episode the file holds.
 */
function withEpisodeRange(template: string): string {
  return template.replace(EPISODE_AFTER_E, (_, e: string, width = "") => `${e}{episode${width}}-${e}{lastEpisode${width}}`);
}
const NO_FOLDERS: readonly string[] = [];
const SEASON_FOLDER = /^(season[\s._-]*\d{1,2}|s\d{1,2})$/i;
const ID_REFERENCES = [/\{imdb[^}]*\}/g, /\{thetvdb[^}]*\}/g, /\{tmdb[^}]*\}/g, /\{ids\}/g];

/** The template without its id references ("{imdb…}", "{thetvdb…}", "{tmdb…}", "{ids}"). */
export function withoutIdReferences(template: string): string {
  return ID_REFERENCES.reduce((text, pattern) => text.replace(pattern, ""), template);
}
const ID_TOKENS: readonly [RegExp, RegExp][] = [
  [/\{imdb-tt\d+\}/, /imdb-tt\d+/],
  [/\{tvdb-\d+\}/, /tvdb-\d+/],
  [/\{tmdb-\d+\}/, /tmdb-\d+/],
];

/** The ids the file name already carries: braced ones first, then bare ones of the other kinds. */
function idsInFileName(name: string): string {
  const braced = ID_TOKENS.map(([pattern]) => pattern.exec(name)?.[0]);
  const bare = ID_TOKENS.map(([, pattern], i) => (braced[i] ? undefined : pattern.exec(name)?.[0]));
  return [...braced, ...bare].filter((token): token is string => !!token).map((token) => ` ${token}`).join("");
}

/**
 * The folders of the server path below its library root (split at "/" and "\"); null when no
 * root holds it.
 */
function foldersBelowRoot(file: string, roots: readonly string[]): string[] | null {
  if (matchingLibraryRoot(file, roots) === null) return null;
  return relativeToLibraryRoot(file, roots).split(/[/\\]/).filter(Boolean).slice(0, -1);
}

/**
 * The show folder found among the server's folders below the library root: the first whose name
 * and the show title contain one another, else the folder before the first season folder, else
 * the title. Null when the file has no folder there.
 */
function preservedShowFolder(folders: readonly string[] | null, showTitle: string): string | null {
  if (folders === null || folders.length === 0) return null;
  const title = normalisedName(showTitle);
  let folder = folders.find((name) => {
    const candidate = normalisedName(name);
    return candidate.includes(title) || title.includes(candidate);
  });
  if (folder === undefined) {
    const season = folders.findIndex((name) => SEASON_FOLDER.test(name));
    if (season > 0) folder = folders[season - 1];
  }
  return (folder ?? replaceForbiddenChars(showTitle)).replace(/\(([^)]+)\)/g, "{$1}");
}

const keptSpecialOrCut = keptReadings(50_000, (file, titles) => {
  const withoutTitles = withoutTitleWords(fileNameOf(file).toLowerCase(), titles);
  const special = SPECIALS.some((pattern) => pattern.test(withoutTitles));
  return SAID[(special ? 2 : 0) + (CUTS.some((pattern) => pattern.test(withoutTitles)) ? 1 : 0)];
});

/**
 * Whether a file name says special or cut, once the words of the show's title and of the
 * episode's own are out ("Law & Order Special Victims Unit" says neither, nor does an episode
 * titled "Holiday Special", which the server places in its season); kept per name and titles.
 */
const specialOrCut = (file: string, showTitle: string, episodeTitle: string) => keptSpecialOrCut(file, [showTitle, episodeTitle]);

/**
 * Whether the name already carries season 0 and the server's episode number while the server
 * lists the episode in another season: a file the specials rule named so before, which stays.
 */
const placedInSpecials = (named: EpisodeRun | null, item: EpisodePreviewItem) =>
  named !== null && named.season === 0 && named.first === item.index && typeof item.season === "number" && item.season !== 0;

/**
 * The run of episodes the file holds, when it is more than one and starts at this episode: the run
 * the server lists for the file, else the run its name carries in the episode's season (the
 * server's, or season 0 where the specials rule put it).
 */
function episodeRange(item: EpisodePreviewItem, season: number | undefined, named: EpisodeRun | null, listed: EpisodeRun | undefined) {
  const run = listed ?? (named && (named.season === item.season || named.season === season) ? named : null);
  return run && run.last > run.first && run.first === item.index ? run : null;
}

/** The four answers, kept once each. */
const SAID = [
  { special: false, cut: false },
  { special: false, cut: true },
  { special: true, cut: false },
  { special: true, cut: true },
] as const;

const EPISODE_FIX_FIELDS = [
  ["episodeTitle", "title"],
  ["showTitle", "showTitle"],
  ["season", "season"],
  ["episode", "index"],
] as const;

/** An episode's proposed path; at once when the sanitiser's answers are known already. */
export function proposeEpisodeName(
  item: EpisodePreviewItem,
  template: string,
  seasonFolders: boolean,
  settings: UiSettings,
  libraryFolder: string | null | undefined,
  libraryRoots: readonly string[] | null | undefined,
  bridge: NamingBridge = nativeNamingBridge,
  listed?: EpisodeRun,
): Eventually<RatedProposal> {
  const roots = libraryRoots ?? [];
  const tv = settings.tv;
  const extension = beginProposal(item, "episode", settings, EPISODE_FIX_FIELDS, ".mkv");
  const fileName = fileNameOf(item.file);
  const flags: string[] = [];

  // The episode's own title is the server's word on it: its words make no special or cut.
  const said = specialOrCut(item.file, item.showTitle, item.title);
  const named = episodesInName(fileName);
  let season = item.season;
  if (tv?.detectOVAsSeason00 === true && (said.special || placedInSpecials(named, item))) {
    season = 0;
    flags.push("ova-detected");
  }

  let title = item.title;
  const range = episodeRange(item, season, named, listed);
  if (range && tv?.normalizeMultiEpisode === true) {
    const suffix = ` (Episodes ${range.first}-${range.last})`;
    if (!title.endsWith(suffix)) title += suffix;
    flags.push("multi-episode-normalized");
  }
  if (tv?.detectCuts === true && said.cut) flags.push("cut-detected");
  if (tv?.warnEpisodeCountMismatch === true && (item.index ?? 0) > 50) flags.push("high-episode-number");

  let usedTemplate: unknown = template;
  if (tv?.ids === "none" && typeof template === "string") {
    usedTemplate = withoutIdReferences(template);
  }
  if (range && typeof usedTemplate === "string") usedTemplate = withEpisodeRange(usedTemplate);
  const ids = guidIds(item.guid);
  const idsText = tv?.ids === "preserve" ? idsInFileName(fileName) : tv?.ids === "auto_append_all" ? idReferences(ids) : "";

  const seasonFolder = `Season ${zeroPad(season ?? 0, 2)}`;
  const folders = foldersBelowRoot(item.file, roots);
  const showFolder = tv?.ids === "preserve" ? preservedShowFolder(folders, item.showTitle) : replaceForbiddenChars(item.showTitle);
  const prefix = showFolder === null ? "" : `${showFolder}/${seasonFolders ? `${seasonFolder}/` : ""}`;

  const number = (value: number | undefined) => (typeof value === "number" ? value : 0);
  let name = renderFileName(
    "episode",
    usedTemplate,
    {
      showTitle: item.showTitle,
      title,
      season: number(season),
      episode: number(item.index),
      lastEpisode: range?.last ?? "",
      ext: extension,
      year: item.year ?? "",
      grandparentTitle: item.grandparentTitle || item.showTitle,
      parentTitle: textOf(item.parentTitle),
      parentIndex: item.parentIndex ?? season ?? 0,
      ...ids,
      ids: idsText,
    },
    settings,
    (safe) =>
      `${textOf(safe.showTitle)} - S${zeroPad(number(season), 2)}E${zeroPad(number(item.index), 2)}` +
      `${range ? `-E${zeroPad(range.last, 2)}` : ""} - ${textOf(safe.title)}`,
    extension,
  );
  name = toNfc(prefix + name);
  // Where the file lies now tells whether it is an extra already: the proposal's folders are new.
  name = moveToExtras(name, item.file, tv?.specials?.moveExtras, flags, [item.showTitle, item.title], folders ?? NO_FOLDERS);
  name = markDiscImage(name, extension, tv?.specials?.markISO, flags);

  return rateProposalNow(
    { item, proposed: name, flags, extension, kind: "episode", settings, libraryFolder, libraryRoots: roots },
    bridge.sanitize,
  );
}
