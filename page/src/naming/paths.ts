// Paths on the page: server paths keep the server's own form ("/" or a Windows path with a drive
// letter); proposed paths are relative to the library folder and use "/".

export const FORBIDDEN_CHARACTERS = /[\\/:*?"<>|]/;
const FORBIDDEN_CHARACTERS_ALL = /[\\/:*?"<>|]/g;

export const reservedDeviceNames: readonly string[] = [
  "CON", "PRN", "AUX", "NUL",
  ...Array.from({ length: 9 }, (_, i) => `COM${i + 1}`),
  ...Array.from({ length: 9 }, (_, i) => `LPT${i + 1}`),
];
const RESERVED = new Set(reservedDeviceNames);

export const mediaExtensions: ReadonlySet<string> = new Set([".mkv", ".mp4", ".avi", ".mov", ".iso", ".m4v"]);
export const audioExtensions: ReadonlySet<string> = new Set([".mp3", ".flac", ".wav", ".m4a", ".aac", ".ogg", ".wma"]);

/** Tested in this order on the lower-cased file name (with its extension) of a server path. */
export const extrasPatterns: readonly RegExp[] = [
  /\bextra\b/, /\bextras\b/, /\bdeleted\b/, /\bscene\b/, /\bbehind.the.scenes\b/, /\binterview\b/,
  /\btrailer\b/, /\bfeaturette\b/, /\bbloopers?\b/, /\bcommentary\b/, /\bintro\b/, /\boutro\b/, /\bending\b/,
];

const WORD = /[\p{L}\p{N}]+/gu;
const ASCII_TEXT = /^[\x00-\x7f]*$/;
const ASCII_WORD = /[A-Za-z0-9]+/g;

type Titles = readonly (string | null | undefined)[];

/** Whether two lists hold the same texts in the same order. */
export function sameTexts(a: Titles, b: Titles): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * A store of readings worth keeping across recomputations: what a file name says once the words
 * of some titles are out, or where it lies below the library roots, comes back unchanged every
 * time. `read` reads a text with the other texts its reading depends on; the store keeps each
 * reading by the text (a server's path, whose hash the engine keeps with the string) and then by
 * the other texts, compared one by one, and starts again empty once it holds `cap` texts.
 */
export function keptReadings<V>(cap: number, read: (text: string, others: Titles) => V): (text: string, others: Titles) => V {
  // The newest variant of a text first, the older ones behind it: one small object each.
  type Entry = { others: Titles; value: V; older: Entry | undefined };
  const kept = new Map<string, Entry>();
  return (text, others) => {
    const newest = kept.get(text);
    for (let entry = newest; entry; entry = entry.older) if (sameTexts(entry.others, others)) return entry.value;
    const value = read(text, others);
    if (!newest && kept.size >= cap) kept.clear();
    // A few variants per text (a manual fix renames an item); older ones beyond them are let go.
    let last = newest;
    for (let depth = 1; last && depth < 3; depth++) last = last.older;
    if (last) last.older = undefined;
    kept.set(text, { others: others.length === 0 ? NO_TEXTS : [...others], value, older: newest });
    return value;
  };
}
const NO_TEXTS: Titles = [];

/**
 * A reading kept per object for as long as the object lives: for lists and settings, which are
 * replaced whole when they change, never changed in place.
 */
export function keptPerObject<K extends object, V>(read: (key: K) => V): (key: K) => V {
  const kept = new WeakMap<K, V>();
  return (key) => {
    if (kept.has(key)) return kept.get(key) as V;
    const value = read(key);
    kept.set(key, value);
    return value;
  };
}

/** One pattern per title word: the same words come back for every file and every recomputation. */
const keptWordPatterns = keptReadings(20_000, (word) => new RegExp(`(?<![\\p{L}\\p{N}])${word}(?![\\p{L}\\p{N}])`, "iu"));
const wordPattern = (word: string) => keptWordPatterns(word, NO_TEXTS);

/**
 * The text with the words of the given titles taken out, one occurrence for each time a title
 * says the word, letter case ignored: what is left of a file name once "Uncut Gems" or "Law &
 * Order Special Victims Unit" no longer speak for an edition, a special or an extra.
 */
export function withoutTitleWords(text: string, titles: Titles): string {
  const words: string[] = [];
  for (const title of titles) for (const word of (title ?? "").match(WORD) ?? []) words.push(word);
  if (words.length === 0) return text;
  // A word is found only as a whole run of letters and digits. Where text and words are all
  // ASCII, that run is compared in lower case, with no pattern to build; elsewhere Unicode's
  // case folding decides, through the word's pattern.
  if (!ASCII_TEXT.test(text) || !words.every((word) => ASCII_TEXT.test(word))) {
    let rest = text;
    for (const word of words) {
      const found = wordPattern(word).exec(rest);
      if (found) rest = `${rest.slice(0, found.index)} ${rest.slice(found.index + found[0].length)}`;
    }
    return rest;
  }
  const runs = [...text.matchAll(ASCII_WORD)].map((run) => ({ at: run.index, length: run[0].length, lower: run[0].toLowerCase(), taken: false }));
  let anyTaken = false;
  for (const word of words) {
    const lower = word.toLowerCase();
    const run = runs.find((candidate) => !candidate.taken && candidate.lower === lower);
    if (run) run.taken = anyTaken = true;
  }
  if (!anyTaken) return text;
  let rest = "";
  let from = 0;
  for (const run of runs) {
    if (!run.taken) continue;
    rest += `${text.slice(from, run.at)} `;
    from = run.at + run.length;
  }
  return rest + text.slice(from);
}

/** A name as show and folder names are matched: lower-cased, every character outside a-z and 0-9 removed. */
export const normalisedName = (text: string) => text.toLowerCase().replace(/[^a-z0-9]/g, "");

/** The non-empty elements of a "/" path, in order (read without a split and a filter: this runs for every name). */
export function pathElements(path: string): string[] {
  const elements: string[] = [];
  for (let from = 0; ; ) {
    const cut = path.indexOf("/", from);
    const end = cut === -1 ? path.length : cut;
    if (end > from) elements.push(path.slice(from, end));
    if (cut === -1) return elements;
    from = cut + 1;
  }
}

/** The text after the last "/" or "\"; the whole path when nothing follows it. */
export function fileNameOf(path: string): string {
  const last = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const name = path.slice(last + 1);
  return name === "" ? path : name;
}

/** A final "." and the characters after it (none of them ".", "\" or "/"), as written; else "". */
export function extensionOf(path: string): string {
  return /\.[^.\\/]+$/.exec(path)?.[0] ?? "";
}

/** The name without its last extension (a final "." and the non-"." characters after it). */
export function stemOf(name: string): string {
  return name.replace(/\.[^.]*$/, "");
}

const slashes = (text: string) => text.replace(/\\/g, "/");

/** The longest root the path lies under (letter case counts; the first of equal length wins). */
export function matchingLibraryRoot(path: string, roots: readonly string[] | null | undefined): string | null {
  if (!roots || roots.length === 0) return null;
  const target = slashes(path);
  let best: string | null = null;
  let bestLength = 0;
  for (const { root, under } of rootFormsOf(roots)) {
    if (!target.startsWith(under)) continue;
    if (under.length > bestLength) {
      best = root;
      bestLength = under.length;
    }
  }
  return best;
}

/**
 * Each root with what a path below it begins with ("/" form, one "/" after it); none for a root
 * that names nothing. Read once per list of roots: a screen names every item against one list.
 */
const rootFormsOf = keptPerObject((roots: readonly string[]) =>
  roots.flatMap((root) => {
    const form = slashes(root).replace(/\/$/, "");
    return form === "" ? [] : [{ root, under: `${form}/` }];
  }),
);

/** The path below its library root in "/" form, or the path unchanged when no root holds it. */
export function relativeToLibraryRoot(path: string, roots: readonly string[] | null | undefined): string {
  const root = matchingLibraryRoot(path, roots);
  if (root === null) return path;
  return slashes(path).slice(slashes(root).replace(/\/$/, "").length + 1);
}

export function isUnderLibraryRoot(path: string, roots: readonly string[] | null | undefined): boolean {
  return matchingLibraryRoot(path, roots) !== null;
}

/** The path an item is known by on the preview: a relative path joined onto the library folder. */
export function resolveAgainstLibraryFolder(path: string, libraryFolder: string | null | undefined): string {
  if (!libraryFolder || path.startsWith("/") || /^[A-Za-z]:/.test(path)) return path;
  return slashes(`${libraryFolder}/${path.replace(/^[/\\]+/, "")}`);
}

/**
 * Characters that make a name on disk read as something else or break the line it is shown on:
 * C0 controls (tab, line feed and carriage return too), DEL, C1 controls, the bidirectional
 * controls U+061C, U+200E, U+200F, U+202A–U+202E and U+2066–U+2069, and the line and paragraph
 * separators U+2028 and U+2029. The native sanitiser removes the same.
 */
const NAME_CONTROLS = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g;
const NAME_CONTROL = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/;

export function removeNameControls(text: string): string {
  // Looked for first: almost no name holds one, and the look is cheaper than the replacement.
  return NAME_CONTROL.test(text) ? text.replace(NAME_CONTROLS, "") : text;
}

export function replaceForbiddenChars(text: string): string {
  return text.replace(FORBIDDEN_CHARACTERS_ALL, "_");
}

/** Whether any character lies above U+007F (accented Latin letters count). */
export function hasNonAscii(text: string): boolean {
  return /[^\x00-\x7f]/.test(text);
}

const LONGEST_RESERVED = Math.max(...reservedDeviceNames.map((name) => name.length));

export function isReservedStem(name: string): boolean {
  // The stem ends at the last "."; one longer than every reserved name needs no look-up.
  const dot = name.lastIndexOf(".");
  if ((dot === -1 ? name.length : dot) > LONGEST_RESERVED) return false;
  return RESERVED.has(stemOf(name).toUpperCase());
}

/**
 * Season and episode from "SxxEyy" in the file name (letter case ignored). The episode may have
 * more than two digits ("S01E123" is episode 123); a season of more than two digits gives nothing.
 */
export function parseEpisodeFromFilename(path: string): { season?: number; index?: number } {
  const match = /S(\d{1,2})E(\d+)/i.exec(stemOf(fileNameOf(path)));
  if (!match) return {};
  return { season: Number(match[1]), index: Number(match[2]) };
}
