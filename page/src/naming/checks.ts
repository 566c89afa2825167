// The checks every proposed name passes: the native sanitiser cleans each element, then the
// element is checked; the proposal as a whole gets its status and flags.
import { invoke, type CharacterReplacement } from "../base/bridge";
import type { UiSettings } from "../base/settingsModel";
import {
  audioExtensions,
  FORBIDDEN_CHARACTERS,
  hasNonAscii,
  isReservedStem,
  isUnderLibraryRoot,
  mediaExtensions,
  pathElements,
  removeNameControls,
  resolveAgainstLibraryFolder,
} from "./paths";

/**
 * Cleans one file name as the native side does; the page passes `sanitize_filename_cmd`. `known`,
 * when given, tells at once an answer already received, so a name named before takes no round trip.
 */
export type Sanitize = ((filename: string, replacement: CharacterReplacement) => Promise<string>) & {
  known?: (filename: string, replacement: CharacterReplacement) => string | undefined;
};

export const nativeSanitize: Sanitize = (filename, settings) => invoke("sanitize_filename_cmd", { filename, settings });

export type FilenameProblem = "invalid-chars" | "reserved-name";

export interface FilenameCheck {
  ok: boolean;
  reason?: FilenameProblem;
  sanitized?: string;
}

export type ProposalStatus = "good" | "warning" | "error" | "unmatched";
export type ItemKind = "movie" | "episode" | "music";

type CheckSettings = {
  general?: { safety?: { reservedNamesCheck?: unknown; pathLengthCheck?: unknown }; encoding?: { highlightNonLatin?: unknown } };
  misc?: { characterReplacement?: CharacterReplacement };
};

function problemOf(name: string, reservedCheck: boolean): FilenameProblem | undefined {
  if (FORBIDDEN_CHARACTERS.test(name)) return "invalid-chars";
  if (reservedCheck && isReservedStem(name)) return "reserved-name";
  return undefined;
}

function reservedCheckOf(settings: UiSettings | CheckSettings): boolean {
  const setting = (settings as CheckSettings).general?.safety?.reservedNamesCheck;
  return setting === true || setting === undefined;
}

function checkedSanitized(sanitized: string, reservedCheck: boolean): FilenameCheck {
  const reason = problemOf(sanitized, reservedCheck);
  return reason ? { ok: false, reason, sanitized } : { ok: true, sanitized };
}

/** The check of a name whose sanitiser answer is already known; undefined when it is not. */
function checkKnownFilename(fileName: string, settings: UiSettings | CheckSettings, sanitize: Sanitize): FilenameCheck | undefined {
  const replacement = (settings as CheckSettings).misc?.characterReplacement;
  const sanitized = replacement && sanitize.known ? sanitize.known(fileName, replacement) : undefined;
  return sanitized === undefined ? undefined : checkedSanitized(sanitized, reservedCheckOf(settings));
}

/** Has the native sanitiser clean the name, then checks it; a failed call checks the name as given. */
export async function checkFilename(
  fileName: string,
  settings: UiSettings | CheckSettings,
  sanitize: Sanitize = nativeSanitize,
): Promise<FilenameCheck> {
  const reservedCheck = reservedCheckOf(settings);
  try {
    const replacement = (settings as CheckSettings).misc?.characterReplacement;
    if (!replacement) throw new Error("no character replacement settings");
    return checkedSanitized(await sanitize(fileName, replacement), reservedCheck);
  } catch {
    const reason = problemOf(fileName, reservedCheck);
    return reason ? { ok: false, reason } : { ok: true, sanitized: fileName };
  }
}

export interface RatedItem {
  ratingKey: string;
  file: string;
  plexPath?: string;
}

export interface RatedProposal {
  id: string;
  kind: ItemKind;
  filePath: string;
  plexPath: string;
  proposed: string;
  status: ProposalStatus;
  flags: string[];
}

export interface ProposalToRate {
  item: RatedItem;
  proposed: string;
  flags?: readonly string[];
  /** The item's own extension, as written. */
  extension: string;
  kind: ItemKind;
  settings: UiSettings | CheckSettings;
  libraryFolder?: string | null;
  libraryRoots?: readonly string[] | null;
  /** Leading folders taken over from the server as they are: not rewritten by the sanitiser. */
  keptFolders?: number;
}

/**
 * The closing steps of every proposal: each element of the proposed path is sanitised and
 * checked on its own (the first failing element gives the reason), then the status and flags.
 * A proposal is always relative, never holds a "." or ".." element, and no element holds a control
 * character (`removeNameControls`).
 */
export async function rateProposal(proposal: ProposalToRate, sanitize: Sanitize = nativeSanitize): Promise<RatedProposal> {
  const { item, kind, settings } = proposal;
  const s = settings as CheckSettings;
  const flags = [...(proposal.flags ?? [])];

  const elements = pathElements(proposal.proposed);
  let failure: FilenameProblem | undefined;
  for (let i = 0; i < elements.length; i++) {
    // No element keeps a control character, not even a folder taken over from the server; one
    // made only of them names nothing and becomes "_", as one made only of dots.
    const plain = removeNameControls(elements[i]);
    elements[i] = plain === "" || /^\.+$/.test(plain) ? "_" : plain;
    if (i < (proposal.keptFolders ?? 0) && i < elements.length - 1) continue;
    const check = checkKnownFilename(elements[i], settings, sanitize) ?? (await checkFilename(elements[i], settings, sanitize));
    if (check.sanitized) elements[i] = /^\.+$/.test(check.sanitized) ? "_" : check.sanitized;
    if (!check.ok && !failure) failure = check.reason;
  }
  const proposed = elements.join("/");

  let status: ProposalStatus = "good";
  const extension = proposal.extension.toLowerCase();
  if (kind === "music") {
    if (!audioExtensions.has(extension)) flags.push("non-audio-ext");
  } else if (!mediaExtensions.has(extension)) {
    status = "warning";
    flags.push("non-media-ext");
  }
  if (failure) {
    status = "error";
    flags.push(failure);
  }
  if (s.general?.encoding?.highlightNonLatin === true && hasNonAscii(proposed) && status !== "error") {
    status = "warning";
    flags.push("non-latin");
  }
  const pathLengthCheck = s.general?.safety?.pathLengthCheck;
  if (pathLengthCheck === true || pathLengthCheck === undefined) {
    if (proposed.length > 255) {
      status = "error";
      flags.push(">255 path");
    } else if (proposed.length > 200 && status !== "error") {
      status = "warning";
      flags.push(">200 path");
    }
  }
  if (!isUnderLibraryRoot(item.file, proposal.libraryRoots)) {
    status = "unmatched";
    flags.push("unmapped");
  }
  return {
    id: item.ratingKey,
    kind,
    filePath: resolveAgainstLibraryFolder(item.file, proposal.libraryFolder),
    plexPath: item.plexPath || item.file,
    proposed,
    status,
    flags,
  };
}
