// Subtitle files follow their video: each subtitle the native preview found is attached to the row
// of its video and named after the video's proposed name, in the video's proposed folder.
import type { PreviewResult, RenameOperation } from "../base/bridge";
import { fileNameOf, matchingLibraryRoot, relativeToLibraryRoot, stemOf } from "./paths";
import type { PairedSubtitleOperation, ProposalRow } from "./proposal";

export interface PairingContext {
  /** The local folder of the library, used to tell apart two videos of the same stem. */
  libraryFolder?: string | null;
  libraryRoots?: readonly string[] | null;
}

const EXTENSION = /^(.*)\.([a-zA-Z0-9]+)$/;
const LETTER_OR_DIGIT = /^[\p{L}\p{N}]/u;
const KIND_TAGS = new Set(["forced", "sdh", "cc"]);

/** Whether the text at `at` begins with a letter or a digit (its end begins with neither). */
function letterOrDigitAt(text: string, at: number): boolean {
  const code = text.charCodeAt(at);
  if (Number.isNaN(code)) return false;
  if (code < 0x80) return (code >= 0x30 && code <= 0x39) || ((code | 0x20) >= 0x61 && (code | 0x20) <= 0x7a);
  return LETTER_OR_DIGIT.test(text.slice(at, at + 2));
}

const folderOf = (path: string) => {
  const slashed = path.replace(/\\/g, "/");
  return slashed.slice(0, Math.max(slashed.lastIndexOf("/"), 0)).replace(/\/+$/, "");
};

/** A video of a row: the row's own file, or one part of a movie in several parts. */
interface PairedVideo {
  row: number;
  /** Which of the row's videos: its part, 0 for a row of one file. */
  video: number;
  /** The server's path. */
  path: string;
  /** The path on this computer, as the row knows it. */
  local: string;
  proposed: string;
}

function videosOf(row: ProposalRow, index: number): PairedVideo[] {
  if (row.parts && row.parts.length > 0) {
    return row.parts.map((part, video) => ({ row: index, video, path: part.plexPath || part.filePath, local: part.filePath, proposed: part.proposed }));
  }
  return [{ row: index, video: 0, path: row.plexPath || row.filePath, local: row.filePath, proposed: row.proposed }];
}

/** Where the row's video lies on this computer, as far as the page can tell. */
function localFolderOf({ path, local }: PairedVideo, context: PairingContext): string {
  if (context.libraryFolder && matchingLibraryRoot(path, context.libraryRoots) !== null) {
    return folderOf(`${context.libraryFolder.replace(/[/\\]+$/, "")}/${relativeToLibraryRoot(path, context.libraryRoots)}`);
  }
  return folderOf(local || path);
}

/**
 * The tags after the video's stem, each kept whole: languages (with region or script, or written
 * out) first, in their order, then forced, sdh and cc in theirs (".forced.en" gives ".en.forced").
 */
function subtitleTags(rest: string): string[] {
  const tags = rest.split(".").filter((tag) => tag !== "");
  return [...tags.filter((tag) => !KIND_TAGS.has(tag.toLowerCase())), ...tags.filter((tag) => KIND_TAGS.has(tag.toLowerCase()))];
}

/**
 * The subtitle's new path: the video's new stem, then every tag and the extension that followed
 * the old stem in the subtitle's name.
 */
function pairedOperation(op: RenameOperation, name: string, stem: string, proposed: string): PairedSubtitleOperation {
  const rest = name.slice(stem.length);
  const cut = proposed.lastIndexOf("/");
  const folder = cut === -1 ? "" : proposed.slice(0, cut);
  const newStem = stemOf(proposed.slice(cut + 1));
  const withExtension = EXTENSION.exec(rest);
  let newName = name;
  if (withExtension && withExtension[1].startsWith(".")) {
    newName = [newStem, ...subtitleTags(withExtension[1]), withExtension[2]].join(".");
  } else if (withExtension) {
    // Tags joined otherwise ("Film_en.srt", "Film (English).srt") stay as written.
    newName = `${newStem}${withExtension[1]}.${withExtension[2]}`;
  }
  return {
    originalPath: op.original_path,
    proposedPath: folder === "" ? newName : `${folder}/${newName}`,
    operationType: op.operation_type,
  };
}

/** A subtitle operation with the video that owns it: a row, and which of its videos. */
export interface SubtitleOwner {
  op: RenameOperation;
  /** The subtitle's file name, and the owning video's stem at its start. */
  name: string;
  stem: string;
  row: number;
  video: number;
}

/**
 * Which video owns each subtitle operation of the native answer. A subtitle belongs to a video
 * when its name begins with the video's stem and the character after the stem is not a letter or
 * digit ("Film" does not claim "Filmography.srt"); of several such videos the one with the longest
 * stem takes it, then the one in the subtitle's own folder, then the first. Each subtitle is
 * owned once. Read from the rows' files alone, not their proposals: the same files and subtitles
 * have the same owners whatever the names.
 */
export function subtitleOwners(
  rows: readonly ProposalRow[],
  operations: readonly RenameOperation[] | null | undefined,
  context: PairingContext = {},
): SubtitleOwner[] {
  if (!Array.isArray(operations) || operations.length === 0) return [];

  const byStem = new Map<string, PairedVideo[]>();
  rows.forEach((row, index) => {
    for (const video of videosOf(row, index)) {
      const stem = stemOf(fileNameOf(video.path));
      if (stem === "") continue;
      const list = byStem.get(stem);
      if (list) list.push(video);
      else byStem.set(stem, [video]);
    }
  });

  const owners: SubtitleOwner[] = [];
  const seen = new Set<string>();
  for (const op of operations) {
    if (typeof op?.original_path !== "string" || seen.has(op.original_path)) continue;
    seen.add(op.original_path);
    const name = fileNameOf(op.original_path);
    for (let length = name.length; length > 0; length--) {
      // Only a stem followed by no letter or digit can claim it: most lengths need no look-up.
      if (letterOrDigitAt(name, length)) continue;
      const claimants = byStem.get(name.slice(0, length));
      if (!claimants) continue;
      let owner = claimants[0];
      if (claimants.length > 1) {
        const folder = folderOf(op.original_path);
        owner = claimants.find((video) => localFolderOf(video, context) === folder) ?? owner;
      }
      owners.push({ op, name, stem: name.slice(0, length), row: owner.row, video: owner.video });
      break;
    }
  }
  return owners;
}

/**
 * Each owned subtitle named after its video's proposal, in the video's proposed folder: the
 * operations of each row, by row, in the answer's order.
 */
export function pairedOperationsOf(rows: readonly ProposalRow[], owners: readonly SubtitleOwner[]): Map<number, PairedSubtitleOperation[]> {
  const paired = new Map<number, PairedSubtitleOperation[]>();
  for (const { op, name, stem, row, video } of owners) {
    const { proposed } = videosOf(rows[row], row)[video];
    const list = paired.get(row);
    const operation = pairedOperation(op, name, stem, proposed);
    if (list) list.push(operation);
    else paired.set(row, [operation]);
  }
  return paired;
}

/**
 * Attaches each subtitle operation of the native answer to the row of its video (`subtitleOwners`
 * says which), in place. Rows without one get no `subtitleOperations`.
 */
export function pairSubtitleOperations<R extends ProposalRow>(
  rows: R[],
  answer: Pick<PreviewResult, "subtitle_operations"> | null | undefined,
  context: PairingContext = {},
): R[] {
  for (const [index, list] of pairedOperationsOf(rows, subtitleOwners(rows, answer?.subtitle_operations, context))) {
    rows[index].subtitleOperations = list;
  }
  return rows;
}
