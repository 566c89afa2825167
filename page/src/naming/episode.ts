// The proposed path of one episode: show folder, season folder and the rendered file name, with
// specials, multi-episode files, cuts and ids recognised in the server's file name.
import type { UiSettings } from "../base/settingsModel";
import { rateProposalNow, type Eventually, type RatedProposal } from "./checks";
import {
  fileNameOf,
  keptReadings,
  matchingLibraryRoot,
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
} from "./proposal";
import { zeroPad } from "./template";

const SPECIALS = [/\bova\b/, /\bovas\b/, /\bspecial\b/, /\bspecials\b/, /\bextra\b/, /\bextras\b/, /\bprologue\b/, /\bepilogue\b/];
const CUTS = [/\bextended\b/, /\buncut\b/, /\bdirector'?s?\s*cut\b/, /\btheatrical\b/, /\bunrated\b/, /\bremastered\b/];
// "S02E12-E13", "S02E12E13" and "S02E12-13": one file holding a run of episodes.
const MULTI_EPISODE = /S(\d{1,2})E(\d{1,2})(?:-?E|-)(\d{1,2})(?!\d)/i;
// A reference to the episode number written after "E", as in "S{season:02}E{episode:02}".
const EPISODE_AFTER_E = /([Ee])\{episode(:\d+)?\}/g;

/**
 * The template with each "E{episode}" made to carry the file's run of episodes in the server's
 * form ("E01-E02"), so the server still finds every episode the file holds.
 */
function withEpisodeRange(template: string): string {
  return template.replace(EPISODE_AFTER_E, (_, e: string, width = "") => `${e}{episode${width}}-${e}{lastEpisode${width}}`);
}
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

const normalised = (text: string) => text.toLowerCase().replace(/[^a-z0-9]/g, "");

/**
 * The show folder found among the server's folders below the library root (split at "/" and
 * "\"): the first whose name and the show title contain one another, else the folder before the
 * first season folder, else the title. Null when the file has no folder there.
 */
function preservedShowFolder(file: string, roots: readonly string[], showTitle: string): string | null {
  if (matchingLibraryRoot(file, roots) === null) return null;
  const folders = relativeToLibraryRoot(file, roots).split(/[/\\]/).filter(Boolean).slice(0, -1);
  if (folders.length === 0) return null;
  const title = normalised(showTitle);
  let folder = folders.find((name) => {
    const candidate = normalised(name);
    return candidate.includes(title) || title.includes(candidate);
  });
  if (folder === undefined) {
    const season = folders.findIndex((name) => SEASON_FOLDER.test(name));
    if (season > 0) folder = folders[season - 1];
  }
  return (folder ?? replaceForbiddenChars(showTitle)).replace(/\(([^)]+)\)/g, "{$1}");
}

const keptSpecialOrCut = keptReadings(50_000, (file, showTitles) => {
  const withoutShow = withoutTitleWords(fileNameOf(file).toLowerCase(), showTitles);
  const special = SPECIALS.some((pattern) => pattern.test(withoutShow));
  return SAID[(special ? 2 : 0) + (CUTS.some((pattern) => pattern.test(withoutShow)) ? 1 : 0)];
});

/**
 * Whether a file name says special or cut, once the show's own words are out ("Law & Order
 * Special Victims Unit" says neither); kept per name and show.
 */
const specialOrCut = (file: string, showTitle: string) => keptSpecialOrCut(file, [showTitle]);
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
): Eventually<RatedProposal> {
  const roots = libraryRoots ?? [];
  const tv = settings.tv;
  const extension = beginProposal(item, "episode", settings, EPISODE_FIX_FIELDS, ".mkv");
  const fileName = fileNameOf(item.file);
  const flags: string[] = [];

  const said = specialOrCut(item.file, item.showTitle);
  let season = item.season;
  if (tv?.detectOVAsSeason00 === true && said.special) {
    season = 0;
    flags.push("ova-detected");
  }

  let title = item.title;
  const multi = MULTI_EPISODE.exec(fileName);
  const range =
    multi && Number(multi[1]) === item.season && Number(multi[2]) === item.index && Number(multi[3]) > Number(multi[2])
      ? { first: Number(multi[2]), last: Number(multi[3]) }
      : null;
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
  const showFolder =
    tv?.ids === "preserve" ? preservedShowFolder(item.file, roots, item.showTitle) : replaceForbiddenChars(item.showTitle);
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
  name = moveToExtras(name, item.file, tv?.specials?.moveExtras, flags, [item.showTitle, item.title]);
  name = markDiscImage(name, extension, tv?.specials?.markISO, flags);

  return rateProposalNow(
    { item, proposed: name, flags, extension, kind: "episode", settings, libraryFolder, libraryRoots: roots },
    bridge.sanitize,
  );
}
