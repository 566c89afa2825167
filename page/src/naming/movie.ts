// The proposed path of one movie: manual fix, edition, template, the folder the native side picks,
// extras and disc images, then the common checks.
import type { UiSettings } from "../base/settingsModel";
import { rateProposal } from "./checks";
import {
  editionDisplayName,
  parseEditionFromFilename,
  pickTopEditionToken,
  priorityOf,
  sortEditionTokenParts,
} from "./editions";
import { extensionOf, keptReadings, matchingLibraryRoot, pathElements, relativeToLibraryRoot } from "./paths";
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
  type MoviePreviewItem,
  type NamingBridge,
  type PartProposal,
  type ProposalRow,
} from "./proposal";

type Editions = UiSettings["movies"]["editions"];

/** The word of a title that ranks highest (the first wins ties, and when none ranks above 0). */
function topWordOf(title: string): string {
  const words = title.split(/[-\s]+/).filter(Boolean);
  let best = words[0] ?? title;
  for (const word of words) if (priorityOf(word) > priorityOf(best)) best = word;
  return best;
}

/** The edition text the name carries, and the token after it was ordered or reduced. */
function editionText(token: string | undefined, title: string | undefined, editions: Editions | undefined) {
  const mode = editions?.mode;
  if (mode === "none" || (!token && !title)) return { text: "", token };
  const multiple = editions?.createMultipleTags === true;
  if (token) token = multiple ? sortEditionTokenParts(token) : pickTopEditionToken(token);
  switch (mode) {
    case "preserve":
      return { text: token ?? "", token };
    case "expand":
      return { text: title ? ` - ${title}` : (token ?? ""), token };
    case "both":
      return { text: `${title ? ` - ${title}` : ""} ${token ?? ""}`.trim(), token };
  }
  if (multiple) return { text: token ?? title ?? "", token };
  if (token) return { text: editionDisplayName(token.replace("{edition-", "").replace("}", "")), token };
  return { text: editionDisplayName(topWordOf(title ?? "")), token };
}

/** The edition text just before the extension, unless the name already carries the edition. */
function insertEdition(name: string, extension: string, text: string, token?: string, title?: string): string {
  const lower = name.toLowerCase();
  const carried = [
    "{edition-",
    ...(title ? [title.toLowerCase()] : []),
    ...(token ? [token.toLowerCase()] : []),
  ];
  if (carried.some((part) => lower.includes(part))) return name;
  const piece = text.startsWith(" - ") ? text : ` ${text}`;
  const at = name.length - extension.length;
  return at > 0 ? name.slice(0, at) + piece + name.slice(at) : name + piece;
}

/**
 * How many leading folders of the proposal are the server's own, kept as they are; 0 when the
 * proposal does not begin with them (a folder the native side made is cleaned like a new name).
 */
function keptFolderCount(file: string, roots: readonly string[], proposed: string): number {
  const { prefix, count } = serverFolders(file, roots, () => {
    const rest = matchingLibraryRoot(file, roots) === null ? file.replace(/\\/g, "/") : relativeToLibraryRoot(file, roots);
    const folders = pathElements(rest).slice(0, -1);
    return { prefix: `${folders.join("/")}/`, count: folders.length };
  });
  return count > 0 && proposed.startsWith(prefix) ? count : 0;
}
/** The server's folders of a file below its root, kept per file and roots. */
const serverFolders = keptReadings<{ prefix: string; count: number }>(50_000);

const MOVIE_FIX_FIELDS = [
  ["title", "title"],
  ["year", "year"],
  ["edition", "edition"],
  ["editionTitle", "editionTitle"],
] as const;

export async function proposeMovieName(
  item: MoviePreviewItem,
  template: string,
  collection: string,
  settings: UiSettings,
  libraryFolder: string | null | undefined,
  libraryRoots: readonly string[] | null | undefined,
  bridge: NamingBridge = nativeNamingBridge,
): Promise<ProposalRow> {
  const roots = libraryRoots ?? [];
  const movies = settings.movies;
  const extension = beginProposal(item, "movie", settings, MOVIE_FIX_FIELDS, ".mkv");

  let token = item.edition || undefined;
  let title = item.editionTitle || undefined;
  if (movies?.editions?.createFromFilenames === true) {
    const found = parseEditionFromFilename(item.file, movies.editions.parsers, [item.title]);
    if (found?.token) token = found.token;
    if (found?.title) title = found.title;
  }

  const ids = guidIds(item.guid);
  const idsText = item.guid && movies?.ids !== "none" ? idReferences(ids) : "";
  const edition = editionText(token, title, movies?.editions);
  token = edition.token;

  let name = renderFileName(
    "movie",
    template,
    {
      title: item.title,
      year: item.year ?? "",
      ext: extension,
      edition: edition.text,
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
      ...ids,
      ids: idsText,
    },
    settings,
    (safe) => textOf(safe.title) + extension,
    extension,
  );
  if (edition.text && movies?.editions?.mode !== "none") name = insertEdition(name, extension, edition.text, token, title);

  let keptFolders = 0;
  try {
    const answer = await bridge.movieDestinations({
      settings,
      library_roots: [...roots],
      items: [{ rating_key: item.ratingKey, original_path: item.file, base_name: name, title: item.title, year: item.year ?? null }],
    });
    const destination = Array.isArray(answer) ? answer.find((d) => d?.rating_key === item.ratingKey) : undefined;
    if (destination && typeof destination.proposed === "string" && destination.proposed !== "") {
      name = destination.proposed;
      keptFolders = keptFolderCount(item.file, roots, name);
    }
  } catch (error) {
    console.error("Failed to compute movie destination via backend", error);
  }
  name = toNfc(name);

  const flags: string[] = [];
  name = moveToExtras(name, item.file, movies?.specials?.moveExtras, flags, [item.title]);
  if (flags.includes("moved-to-extras")) keptFolders = 0;
  name = markDiscImage(name, extension, movies?.specials?.markISO, flags);

  const rate = (file: string, proposed: string, own: string) =>
    rateProposal(
      { item: { ratingKey: item.ratingKey, file, plexPath: file }, proposed, flags, extension: own, kind: "movie", settings, libraryFolder, libraryRoots: roots, keptFolders },
      bridge.sanitize,
    );
  const partFiles = Array.isArray(item.parts) && item.parts.length > 1 ? item.parts : null;
  const row: ProposalRow = partFiles ? await rateParts(partFiles, name, extension, rate) : await rate(item.file, name, extension);
  // The row is this proposal's own, made just now.
  if (typeof item.versions === "number" && item.versions > 1) row.versions = item.versions;
  return row;
}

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
async function rateParts(
  files: readonly string[],
  name: string,
  extension: string,
  rate: (file: string, proposed: string, extension: string) => Promise<ProposalRow>,
): Promise<ProposalRow> {
  const rated = await Promise.all(
    files.map((file, i) => {
      const own = extensionOf(file) || extension;
      return rate(file, partName(name, extension, i + 1, own), own);
    }),
  );
  const row: ProposalRow = { ...rated[0], flags: [...new Set(rated.flatMap((part) => part.flags))] };
  const failed = rated.find((part) => part.status === "error");
  if (failed && row.status !== "unmatched") row.status = "error";
  row.parts = rated.map((part, i): PartProposal => ({ part: i + 1, filePath: part.filePath, plexPath: part.plexPath, proposed: part.proposed }));
  return row;
}
