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

/** A value given at once, or later when a native call must be waited for. */
export type Eventually<T> = T | Promise<T>;

/** `next` applied to the value, at once when it is there already. */
export const andThen = <T, U>(value: Eventually<T>, next: (value: T) => Eventually<U>): Eventually<U> =>
  value instanceof Promise ? value.then(next) : next(value);

/** The values, at once when every one is there already. */
export const allOf = <T>(values: readonly Eventually<T>[]): Eventually<T[]> =>
  values.some((value) => value instanceof Promise) ? Promise.all(values) : (values as T[]);

/**
 * No element keeps a control character, not even a folder taken over from the server; one made
 * only of them names nothing and becomes "_", as one made only of dots.
 */
function plainElement(element: string): string {
  const plain = removeNameControls(element);
  return plain === "" || /^\.+$/.test(plain) ? "_" : plain;
}

/** Whether element `i` is sanitised and checked: every one but the folders kept from the server. */
const isChecked = (proposal: ProposalToRate, i: number, count: number) => !(i < (proposal.keptFolders ?? 0) && i < count - 1);

/** An element as the sanitiser gave it back: one made only of dots names nothing and becomes "_". */
const sanitizedElement = (element: string, sanitized: string | undefined) =>
  sanitized ? (/^\.+$/.test(sanitized) ? "_" : sanitized) : element;

/**
 * The closing steps of every proposal: each element of the proposed path is sanitised and
 * checked on its own (the first failing element gives the reason), then the status and flags.
 * A proposal is always relative, never holds a "." or ".." element, and no element holds a control
 * character (`removeNameControls`).
 */
export async function rateProposal(proposal: ProposalToRate, sanitize: Sanitize = nativeSanitize): Promise<RatedProposal> {
  return rateProposalNow(proposal, sanitize);
}

/**
 * `rateProposal`, given at once when the sanitiser's answer for every element is known already
 * (`sanitize.known`): a promise only when one must be asked. This runs for every name shown, so
 * it makes no object it does not return.
 */
export function rateProposalNow(proposal: ProposalToRate, sanitize: Sanitize = nativeSanitize): Eventually<RatedProposal> {
  const settings = proposal.settings as CheckSettings;
  const replacement = settings.misc?.characterReplacement;
  const reservedCheck = reservedCheckOf(settings);
  const elements = pathElements(proposal.proposed);
  let failure: FilenameProblem | undefined;
  let changed = false;
  for (let i = 0; i < elements.length; i++) {
    const element = elements[i];
    let plain = plainElement(element);
    if (isChecked(proposal, i, elements.length)) {
      const sanitized = replacement && sanitize.known ? sanitize.known(plain, replacement) : undefined;
      if (sanitized === undefined) {
        elements[i] = plain;
        // The flags as they are now: the caller may go on with its own list.
        return rateFrom(proposal, sanitize, elements, i, failure, [...(proposal.flags ?? [])]);
      }
      plain = sanitizedElement(plain, sanitized);
      failure ??= problemOf(sanitized, reservedCheck);
    }
    if (plain !== element) {
      elements[i] = plain;
      changed = true;
    }
  }
  return rated(proposal, changed ? elements.join("/") : joinedAsWritten(proposal.proposed, elements), failure);
}

/** The path the elements make: the proposal itself when it holds no empty element. */
function joinedAsWritten(path: string, elements: readonly string[]): string {
  let length = elements.length - 1;
  for (const element of elements) length += element.length;
  return length === path.length ? path : elements.join("/");
}

/** The rest of a rating from element `from` (made plain already), whose answer must be asked. */
async function rateFrom(
  proposal: ProposalToRate,
  sanitize: Sanitize,
  elements: string[],
  from: number,
  found: FilenameProblem | undefined,
  flags: string[],
): Promise<RatedProposal> {
  let failure = found;
  for (let i = from; i < elements.length; i++) {
    if (i > from) {
      elements[i] = plainElement(elements[i]);
      if (!isChecked(proposal, i, elements.length)) continue;
    }
    const check =
      checkKnownFilename(elements[i], proposal.settings, sanitize) ?? (await checkFilename(elements[i], proposal.settings, sanitize));
    elements[i] = sanitizedElement(elements[i], check.sanitized);
    if (!check.ok && !failure) failure = check.reason;
  }
  return rated(proposal, elements.join("/"), failure, flags);
}

/** The rated proposal of the checked path: its status and flags. */
function rated(
  proposal: ProposalToRate,
  proposed: string,
  failure: FilenameProblem | undefined,
  flags: string[] = [...(proposal.flags ?? [])],
): RatedProposal {
  const { item, kind, settings } = proposal;
  const s = settings as CheckSettings;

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
