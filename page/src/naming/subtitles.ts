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

const LANGUAGE_AND_EXTENSION = /^(.*?)\.([a-zA-Z]{2,3}(?:\.\w+)?)\.([a-zA-Z0-9]+)$/;
const EXTENSION = /^(.*)\.([a-zA-Z0-9]+)$/;
const LETTER_OR_DIGIT = /^[\p{L}\p{N}]/u;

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

function videoStemOf(row: ProposalRow): string {
  return stemOf(fileNameOf(row.plexPath || row.filePath));
}

/** Where the row's video lies on this computer, as far as the page can tell. */
function localFolderOf(row: ProposalRow, context: PairingContext): string {
  const path = row.plexPath || row.filePath;
  if (context.libraryFolder && matchingLibraryRoot(path, context.libraryRoots) !== null) {
    return folderOf(`${context.libraryFolder.replace(/[/\\]+$/, "")}/${relativeToLibraryRoot(path, context.libraryRoots)}`);
  }
  return folderOf(row.filePath || path);
}

/**
 * The subtitle's new path: the video's new stem, then the language part and the extension read
 * from what follows the old stem in the subtitle's name.
 */
function pairedOperation(op: RenameOperation, name: string, stem: string, proposed: string): PairedSubtitleOperation {
  const rest = name.slice(stem.length);
  const cut = proposed.lastIndexOf("/");
  const folder = cut === -1 ? "" : proposed.slice(0, cut);
  const newStem = stemOf(proposed.slice(cut + 1));
  const withLanguage = LANGUAGE_AND_EXTENSION.exec(rest);
  const withExtension = withLanguage ? null : EXTENSION.exec(rest);
  const newName = withLanguage
    ? `${newStem}.${withLanguage[2]}.${withLanguage[3]}`
    : withExtension
      ? `${newStem}.${withExtension[2]}`
      : name;
  return {
    originalPath: op.original_path,
    proposedPath: folder === "" ? newName : `${folder}/${newName}`,
    operationType: op.operation_type,
  };
}

/**
 * Attaches each subtitle operation of the native answer to the row of its video, in place. A
 * subtitle belongs to a video when its name begins with the video's stem and the character after
 * the stem is not a letter or digit ("Film" does not claim "Filmography.srt"); of several such
 * videos the one with the longest stem takes it, then the one in the subtitle's own folder, then
 * the first. Each subtitle is paired once; rows without one get no `subtitleOperations`.
 */
export function pairSubtitleOperations<R extends ProposalRow>(
  rows: R[],
  answer: Pick<PreviewResult, "subtitle_operations"> | null | undefined,
  context: PairingContext = {},
): R[] {
  const operations = answer?.subtitle_operations;
  if (!Array.isArray(operations) || operations.length === 0) return rows;

  const byStem = new Map<string, number[]>();
  rows.forEach((row, index) => {
    const stem = videoStemOf(row);
    if (stem === "") return;
    const list = byStem.get(stem);
    if (list) list.push(index);
    else byStem.set(stem, [index]);
  });

  const paired = new Map<number, PairedSubtitleOperation[]>();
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
        owner = claimants.find((index) => localFolderOf(rows[index], context) === folder) ?? owner;
      }
      const list = paired.get(owner) ?? [];
      list.push(pairedOperation(op, name, name.slice(0, length), rows[owner].proposed));
      paired.set(owner, list);
      break;
    }
  }
  for (const [index, list] of paired) rows[index].subtitleOperations = list;
  return rows;
}
