// The proposed path of one movie: manual fix, edition, template, the folder the native side picks,
// extras and disc images, then the common checks.
import type { UiSettings } from "../base/settingsModel";
import type { MovieDestination, MovieDestinationItem } from "../base/bridge";
import { allOf, andThen, rateProposalNow, type Eventually, type Sanitize } from "./checks";
import {
  editionDisplayName,
  editionOfText,
  editionOfWords,
  explicitEdition,
  parseEditionFromFilename,
  pickTopEditionToken,
  priorityOf,
  sortEditionTokenParts,
} from "./editions";
import { extensionOf, keptReadings, matchingLibraryRoot, pathElements, relativeToLibraryRoot } from "./paths";
import {
  applyManualFix,
  guidIds,
  idReferences,
  markDiscImage,
  moveToExtras,
  nativeNamingBridge,
  renderFileName,
  textOf,
  toNfc,
  type MoviePreviewItem,
  type NamingBridge,
  type GuidIds,
  type PartProposal,
  type ProposalRow,
} from "./proposal";
import { fieldsAsData, type FieldValue } from "./template";

type Editions = UiSettings["movies"]["editions"];

/** The word of a title that ranks highest (the first wins ties, and when none ranks above 0). */
function topWordOf(title: string): string {
  const words = title.split(/[-\s]+/).filter(Boolean);
  let best = words[0] ?? title;
  for (const word of words) if (priorityOf(word) > priorityOf(best)) best = word;
  return best;
}

/** The edition a movie has before it is written: its token and title, and where the title came from. */
interface EditionFound {
  token: string | undefined;
  title: string | undefined;
  /**
   * The title is the manual fix's, read again on every run whatever the name says, unless the
   * parsers read another edition in the name.
   */
  titleFixed: boolean;
}

/**
 * Whether a title written out as words is read back as itself by the next run: the parsers find
 * that same title in it, or they find nothing there and the manual fix gives it again. An edition
 * written as words that is read back otherwise, or not at all (the media server reads an edition
 * only from a token), is written as a token.
 */
function readsBackAsWords(title: string, titleFixed: boolean, editions: Editions | undefined): boolean {
  const read = editions?.createFromFilenames === true ? editionOfWords(title, editions.parsers) : null;
  return read ? read.title === title : titleFixed;
}

/** The token of an edition known only by its title: the edition the media server reads as that title. */
const tokenOfTitle = (title: string) => editionOfText(title)?.token;

/**
 * The edition text the name carries, with the token after it was ordered or reduced and the title
 * written; what a run writes here, the next run reads back from the name and writes again.
 */
function editionText({ token, title, titleFixed }: EditionFound, editions: Editions | undefined) {
  const mode = editions?.mode;
  if (mode === "none" || (!token && !title)) return { text: "", token, title };
  const multiple = editions?.createMultipleTags === true;
  if (token) token = multiple ? sortEditionTokenParts(token) : pickTopEditionToken(token);
  switch (mode) {
    case "preserve":
      return { text: token ?? "", token, title };
    case "expand":
      if (title && readsBackAsWords(title, titleFixed, editions)) return { text: ` - ${title}`, token, title };
      // Words the next run would not read back as this edition: the token stands instead.
      token ??= title ? tokenOfTitle(title) : undefined;
      return { text: token ?? "", token, title };
    case "both":
      if (!token && title && !readsBackAsWords(title, titleFixed, editions)) token = tokenOfTitle(title);
      // The next run reads the title from the token written beside it.
      if (token) title = explicitEdition(token)?.title;
      return { text: `${title ? ` - ${title}` : ""} ${token ?? ""}`.trim(), token, title };
  }
  if (multiple) return { text: token ?? title ?? "", token, title };
  if (token) return { text: editionDisplayName(token.replace("{edition-", "").replace("}", "")), token, title };
  return { text: editionDisplayName(topWordOf(title ?? "")), token, title };
}

/** Whether a name already carries the edition: a token, or the edition's title or token as text. */
function carriesEdition(name: string, token?: string, title?: string): boolean {
  const lower = name.toLowerCase();
  return lower.includes("{edition-") || (!!title && lower.includes(title.toLowerCase())) || (!!token && lower.includes(token.toLowerCase()));
}

/** The edition text just before the extension. */
function insertEdition(name: string, extension: string, text: string): string {
  const piece = text.startsWith(" - ") ? text : ` ${text}`;
  const at = name.length - extension.length;
  return at > 0 ? name.slice(0, at) + piece + name.slice(at) : name + piece;
}

/**
 * How many leading folders of the proposal are the server's own, kept as they are; 0 when the
 * proposal does not begin with them (a folder the native side made is cleaned like a new name).
 */
function keptFolderCount(file: string, roots: readonly string[], proposed: string): number {
  const { prefix, count } = serverFolders(file, roots);
  return count > 0 && proposed.startsWith(prefix) ? count : 0;
}
/** The server's folders of a file below its root, kept per file and roots. */
const serverFolders = keptReadings(50_000, (file, others) => {
  const roots = others as readonly string[];
  const rest = matchingLibraryRoot(file, roots) === null ? file.replace(/\\/g, "/") : relativeToLibraryRoot(file, roots);
  const folders = pathElements(rest).slice(0, -1);
  return { prefix: `${folders.join("/")}/`, count: folders.length };
});

const MOVIE_FIX_FIELDS = [
  ["title", "title"],
  ["year", "year"],
  ["edition", "edition"],
  ["editionTitle", "editionTitle"],
] as const;

/** A movie named up to the folder the native side picks, with what its last steps need. */
export interface MovieDraft {
  item: MoviePreviewItem;
  extension: string;
  /** The file name the destination request sends (`base_name`). */
  name: string;
  token: string | undefined;
  title: string | undefined;
  /** The movie's title, alone in a list: the titles whose words a file name is read without. */
  titles: readonly string[];
}

/**
 * What a movie's own fields say whatever the template: its extension, edition and ids, with the
 * fields and the movie settings they were read from. Kept per item, so a template edit reads none
 * of it again: settings are replaced on every edit, never changed in place.
 */
interface MovieReading {
  file: string;
  itemTitle: string;
  edition: string | undefined;
  editionTitle: string | undefined;
  guid: string | undefined;
  movies: UiSettings["movies"] | undefined;
  extension: string;
  token: string | undefined;
  title: string | undefined;
  text: string;
  ids: GuidIds;
  idsText: string;
  titles: readonly string[];
}
const movieReadings = new WeakMap<MoviePreviewItem, MovieReading>();

function movieReadingOf(item: MoviePreviewItem, movies: UiSettings["movies"] | undefined): MovieReading {
  const kept = movieReadings.get(item);
  if (
    kept &&
    kept.file === item.file &&
    kept.itemTitle === item.title &&
    kept.edition === item.edition &&
    kept.editionTitle === item.editionTitle &&
    kept.guid === item.guid &&
    kept.movies === movies
  ) {
    return kept;
  }
  // The server gives its edition title as bare text: the edition it read from a token of that text.
  const given = item.edition ? editionOfText(item.edition) : null;
  const found: EditionFound = { token: given?.token, title: item.editionTitle || given?.title, titleFixed: !!item.editionTitle };
  const titles = [item.title];
  if (movies?.editions?.createFromFilenames === true) {
    const named = parseEditionFromFilename(item.file, movies.editions.parsers, titles);
    if (named?.token) found.token = named.token;
    if (named?.title) Object.assign(found, { title: named.title, titleFixed: false });
  }
  const ids = guidIds(item.guid);
  const edition = editionText(found, movies?.editions);
  const reading: MovieReading = {
    file: item.file,
    itemTitle: item.title,
    edition: item.edition,
    editionTitle: item.editionTitle,
    guid: item.guid,
    movies,
    extension: extensionOf(item.file) || ".mkv",
    token: edition.token,
    title: edition.title,
    text: edition.text,
    ids,
    idsText: item.guid && movies?.ids !== "none" ? idReferences(ids) : "",
    titles,
  };
  movieReadings.set(item, reading);
  return reading;
}

/** A movie's first steps: manual fix, edition, template. The item takes the manual fix. */
export function draftMovieName(item: MoviePreviewItem, template: string, collection: string, settings: UiSettings): MovieDraft {
  const movies = settings.movies;
  applyManualFix(item, "movie", settings, MOVIE_FIX_FIELDS);
  const { extension, token, title, text, ids, idsText, titles } = movieReadingOf(item, movies);

  const render = (title: FieldValue) => renderFileName(
    "movie",
    template,
    {
      title,
      year: item.year ?? "",
      ext: extension,
      edition: text,
      editionToken: token ?? "",
      editionTitle: title ?? "",
      genre: textOf(item.genre),
      rating: textOf(item.rating),
      studio: textOf(item.studio),
      director: textOf(item.director),
      writer: textOf(item.writer),
      country: textOf(item.country),
      tagline: textOf(item.tagline),
      summary: textOf(item.summary),
      collection,
      imdb: ids.imdb,
      thetvdb: ids.thetvdb,
      tmdb: ids.tmdb,
      ids: idsText,
    },
    settings,
    (safe) => textOf(safe.title) + extension,
    extension,
  );
  let name = render(item.title);
  // The edition goes in unless the name carries it already; the movie's own title carries none
  // ("Payback: Straight Up" still takes its "{edition-Straight Up}"), so where only the title
  // seems to, the name is looked at once more without it.
  const carried = (rendered: string) => carriesEdition(rendered, token, title);
  if (text && movies?.editions?.mode !== "none" && (!carried(name) || (carried(textOf(item.title)) && !carried(render(""))))) {
    // The edition is data as much as a field is: a "/" in it ("4K/HDR") makes no folder.
    const general = settings.misc?.characterReplacement?.general;
    name = insertEdition(name, extension, String(fieldsAsData({ edition: text }, general).edition));
  }
  return { item, extension, name, token, title, titles };
}

/** A draft's entry in the destination request. */
export const destinationItemOf = ({ item, name }: MovieDraft): MovieDestinationItem => ({
  rating_key: item.ratingKey,
  original_path: item.file,
  base_name: name,
  title: item.title,
  year: item.year ?? null,
});

/**
 * The destination the native side gave the movie at `index` of a request of `count`: the answer's
 * entry at that place when it holds one per movie, else its first entry for the rating key; the
 * entry must name the movie's rating key.
 */
export function destinationOf(answer: unknown, index: number, count: number, ratingKey: string): MovieDestination | undefined {
  if (!Array.isArray(answer)) return undefined;
  const entries = answer as (MovieDestination | null | undefined)[];
  if (entries.length === count) return entries[index]?.rating_key === ratingKey ? (entries[index] ?? undefined) : undefined;
  return entries.find((d) => d?.rating_key === ratingKey) ?? undefined;
}

/**
 * A movie's last steps, once the native side has picked its folder (no destination: the draft's
 * name stands): extras and disc images, then the common checks. At once when the sanitiser's
 * answers are known already.
 */
export function finishMovieName(
  { item, extension, name: drafted, titles }: MovieDraft,
  destination: MovieDestination | undefined,
  settings: UiSettings,
  libraryFolder: string | null | undefined,
  libraryRoots: readonly string[] | null | undefined,
  sanitize: Sanitize,
): Eventually<ProposalRow> {
  const roots = libraryRoots ?? [];
  const movies = settings.movies;
  let name = drafted;
  let keptFolders = 0;
  if (destination && typeof destination.proposed === "string" && destination.proposed !== "") {
    name = destination.proposed;
    keptFolders = keptFolderCount(item.file, roots, name);
  }
  name = toNfc(name);

  const flags: string[] = [];
  name = moveToExtras(name, item.file, movies?.specials?.moveExtras, flags, titles);
  if (flags.includes("moved-to-extras")) keptFolders = 0;
  name = markDiscImage(name, extension, movies?.specials?.markISO, flags);

  const rate = (file: string, proposed: string, own: string) =>
    rateProposalNow(
      {
        // The item itself where it says the same: this runs for every movie named.
        item: file === item.file && (!item.plexPath || item.plexPath === file) ? item : { ratingKey: item.ratingKey, file, plexPath: file },
        proposed,
        flags,
        extension: own,
        kind: "movie",
        settings,
        libraryFolder,
        libraryRoots: roots,
        keptFolders,
      },
      sanitize,
    );
  const partFiles = Array.isArray(item.parts) && item.parts.length > 1 ? item.parts : null;
  const row: Eventually<ProposalRow> = partFiles ? rateParts(partFiles, name, extension, rate) : rate(item.file, name, extension);
  if (!(typeof item.versions === "number" && item.versions > 1)) return row;
  // The row is this proposal's own, made just now.
  const versions = item.versions;
  return andThen(row, (own) => Object.assign(own, { versions }));
}

export async function proposeMovieName(
  item: MoviePreviewItem,
  template: string,
  collection: string,
  settings: UiSettings,
  libraryFolder: string | null | undefined,
  libraryRoots: readonly string[] | null | undefined,
  bridge: NamingBridge = nativeNamingBridge,
): Promise<ProposalRow> {
  const draft = draftMovieName(item, template, collection, settings);
  let destination: MovieDestination | undefined;
  try {
    const answer = await bridge.movieDestinations({ settings, library_roots: [...(libraryRoots ?? [])], items: [destinationItemOf(draft)] });
    destination = destinationOf(answer, 0, 1, item.ratingKey);
  } catch (error) {
    console.error(DESTINATION_FAILED, error);
  }
  return finishMovieName(draft, destination, settings, libraryFolder, libraryRoots, bridge.sanitize);
}

/** What the console says when the native side picked no folders. */
export const DESTINATION_FAILED = "Failed to compute movie destination via backend";

/** The name of part `n`: " - ptN" before the extension, the part's own extension at the end. */
function partName(name: string, extension: string, part: number, partExtension: string): string {
  const stem = name.endsWith(extension) ? name.slice(0, name.length - extension.length) : name;
  return `${stem} - pt${part}${partExtension}`;
}

/**
 * A movie in several parts: every part of its first version is named with it, each keeping its
 * number in the server's form. The row is the first part's; a part that cannot be renamed makes
 * the whole row red, as the movie moves together or not at all.
 */
function rateParts(
  files: readonly string[],
  name: string,
  extension: string,
  rate: (file: string, proposed: string, extension: string) => Eventually<ProposalRow>,
): Eventually<ProposalRow> {
  const parts = allOf(
    files.map((file, i) => {
      const own = extensionOf(file) || extension;
      return rate(file, partName(name, extension, i + 1, own), own);
    }),
  );
  return andThen(parts, (rated) => {
    const row: ProposalRow = { ...rated[0], flags: [...new Set(rated.flatMap((part) => part.flags))] };
    const failed = rated.find((part) => part.status === "error");
    if (failed && row.status !== "unmatched") row.status = "error";
    row.parts = rated.map((part, i): PartProposal => ({ part: i + 1, filePath: part.filePath, plexPath: part.plexPath, proposed: part.proposed }));
    return row;
  });
}
