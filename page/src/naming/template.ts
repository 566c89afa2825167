// Naming templates: literal text, field references ("{name}" or "{name:width}") and optional
// groups ("[…]") that vanish when their fields are empty. "/" in the result separates folders.

export type FieldValue = string | number | null | undefined;
export type FieldRecord = Record<string, FieldValue>;

/** Bounds that keep a value which re-creates groups from hanging the page or filling its memory. */
export const MAX_GROUP_PASSES = 50;
export const MAX_RENDERED_LENGTH = 10_000;
const MAX_PAD_WIDTH = 65_535;

const FIELD = /\{([A-Za-z0-9_]+)(?::(\d+))?\}/g;
const INNERMOST_GROUP = /\[([^[\]]+)\]/g;
const ASCII_ALNUM = /[a-zA-Z0-9]/;

export class TemplateRenderError extends Error {}

/** "-" for a negative value, then the digits padded with "0" to `width`; longer digits stay whole. */
export function zeroPad(value: number, width: number): string {
  const digits = String(Math.abs(value));
  const padded = width > MAX_PAD_WIDTH ? digits : digits.padStart(width, "0");
  return value < 0 ? `-${padded}` : padded;
}

function valueOf(fields: FieldRecord, name: string, width: string | undefined): string {
  const value = Object.hasOwn(fields, name) ? fields[name] : undefined;
  if (value === null || value === undefined || value === "") return "";
  if (typeof value === "number" && width !== undefined) return zeroPad(value, Number(width));
  return String(value);
}

function fillFields(text: string, fields: FieldRecord): string {
  return text.replace(FIELD, (_, name: string, width: string | undefined) => valueOf(fields, name, width));
}

/**
 * The text with the references to the given fields filled in (a number zero-padded to the
 * reference's width, else to `defaultWidth`); references to any other field stay as written.
 */
export function fillGivenFields(text: string, fields: FieldRecord, defaultWidth = 0): string {
  return text.replace(FIELD, (reference, name: string, width: string | undefined) => {
    if (!Object.hasOwn(fields, name)) return reference;
    const value = fields[name];
    if (typeof value === "number") return zeroPad(value, width === undefined ? defaultWidth : Number(width));
    return value === null || value === undefined ? "" : value;
  });
}

function resolveGroup(inner: string, fields: FieldRecord): string {
  return groupResult(fillFields(inner, fields));
}

/** What a group gives once its fields are filled in: nothing without a letter or digit in it. */
function groupResult(expansion: string): string {
  const trimmed = expansion.trim();
  if (!ASCII_ALNUM.test(trimmed)) return "";
  if (trimmed.startsWith("( - ") || trimmed.startsWith("(- ")) {
    const rest = trimmed.replace(/^\(\s*-\s*/, "").replace(/\)$/, "");
    if (rest !== "" && ASCII_ALNUM.test(rest)) return ` - ${rest}`;
  }
  return expansion;
}

function tooLong(text: string): void {
  if (text.length > MAX_RENDERED_LENGTH) {
    throw new TemplateRenderError(`The rendered name exceeds ${MAX_RENDERED_LENGTH} characters`);
  }
}

/**
 * The template with its groups resolved and its fields filled in, runs of "/" and of white space
 * collapsed and the ends trimmed. Throws `TemplateRenderError` when the groups still change after
 * the last allowed pass or the text grows past the bound: the proposals then use their fallback.
 */
export function renderTemplate(template: string | null | undefined, fields: FieldRecord): string {
  if (!template) return "";
  const pieces = piecesOf(template);
  const text = pieces === null ? null : renderPieces(template, pieces, fields, null);
  return tidy(text ?? renderInPasses(template, fields));
}

/**
 * `renderTemplate` with the fields taken as data, as `fieldsAsData` makes them: the same name,
 * with no copy of the fields made where the shorter road renders it.
 */
export function renderTemplateAsData(template: string | null | undefined, fields: FieldRecord, general: string | undefined): string {
  if (!template) return "";
  const pieces = piecesOf(template);
  const text = pieces === null ? null : renderPieces(template, pieces, fields, separatorReplacement(general));
  return tidy(text ?? renderInPasses(template, fieldsAsData(fields, general)));
}

const tidy = (text: string) => text.replace(/\/+/g, "/").replace(/\s{2,}/g, " ").trim();

/**
 * The template read as text: every innermost group resolved, pass after pass, then the fields
 * filled in. A value holding "[", "]", "{" or "}" takes part in the passes that follow. This is
 * the reading every rendering gives; `renderTemplate` takes a shorter road where it gives the same.
 */
export function renderInPasses(template: string, fields: FieldRecord): string {
  let text = template;
  for (let passes = 0; text.includes("[") && text.includes("]"); passes++) {
    const next = text.replace(INNERMOST_GROUP, (_, inner: string) => resolveGroup(inner, fields));
    tooLong(next);
    if (next === text) break;
    if (passes === MAX_GROUP_PASSES) {
      throw new TemplateRenderError(`The template's groups did not settle within ${MAX_GROUP_PASSES} passes`);
    }
    text = next;
  }
  text = fillFields(text, fields);
  tooLong(text);
  return text;
}

// The shorter road. A template is read once into its pieces (text, field references and groups of
// pieces) and kept; rendering then walks the pieces. It gives what the passes give as long as no
// value holds a bracket or a brace, no group is left empty before its fields are filled in (the
// passes leave "[]" as written) and the text stays within the bound; otherwise it gives null and
// the passes render the name.
type Piece = string | { name: string; width: string | undefined } | Piece[];

const FIELD_AT = /\{([A-Za-z0-9_]+)(?::(\d+))?\}/y;
const BRACKET_OR_BRACE = /[[\]{}]/;
/** Deeper groups are left to the passes, which bound them. */
const MAX_GROUP_DEPTH = 40;
const KEPT_TEMPLATES = 64;
const templatePieces = new Map<string, Piece[] | null>();

/** The template's pieces; null for one the passes alone read (a stray brace, an unmatched bracket, deep groups). */
function piecesOf(template: string): Piece[] | null {
  const kept = templatePieces.get(template);
  if (kept !== undefined) return kept;
  const pieces = readPieces(template);
  if (templatePieces.size >= KEPT_TEMPLATES) templatePieces.clear();
  templatePieces.set(template, pieces);
  return pieces;
}

function readPieces(template: string): Piece[] | null {
  const root: Piece[] = [];
  const open: Piece[][] = [root];
  let text = "";
  const endText = () => {
    if (text !== "") open[open.length - 1].push(text);
    text = "";
  };
  for (let i = 0; i < template.length; ) {
    const c = template[i];
    if (c === "[") {
      endText();
      const group: Piece[] = [];
      open[open.length - 1].push(group);
      open.push(group);
      if (open.length > MAX_GROUP_DEPTH) return null;
      i++;
    } else if (c === "]") {
      endText();
      if (open.length === 1) return null;
      open.pop();
      i++;
    } else if (c === "{") {
      FIELD_AT.lastIndex = i;
      const reference = FIELD_AT.exec(template);
      if (!reference) return null;
      endText();
      open[open.length - 1].push({ name: reference[1], width: reference[2] });
      i += reference[0].length;
    } else if (c === "}") {
      return null;
    } else {
      text += c;
      i++;
    }
  }
  if (open.length !== 1) return null;
  endText();
  return root;
}

/** `separator`: what replaces a "/" or "\\" in a value, null to keep them. */
function renderPieces(template: string, pieces: Piece[], fields: FieldRecord, separator: string | null): string | null {
  const filled = { length: 0, separator };
  const text = renderGroupPieces(pieces, fields, filled);
  // No text along the passes is longer than the template with every value filled in.
  return text === null || template.length + filled.length > MAX_RENDERED_LENGTH ? null : text;
}

function renderGroupPieces(pieces: Piece[], fields: FieldRecord, filled: { length: number; separator: string | null }): string | null {
  let out = "";
  for (const piece of pieces) {
    if (typeof piece === "string") {
      out += piece;
    } else if (Array.isArray(piece)) {
      const inner = renderGroupPieces(piece, fields, filled);
      if (inner === null) return null;
      // A group with nothing in it before its fields are filled in is never resolved.
      if (inner === "" && !piece.some((p) => typeof p === "string" || !Array.isArray(p))) return null;
      out += groupResult(inner);
    } else {
      let value = valueOf(fields, piece.name, piece.width);
      // Only a text value holds a separator: a number's digits never do.
      if (filled.separator !== null && value !== "" && SEPARATOR.test(value)) value = value.replace(SEPARATORS, filled.separator);
      if (BRACKET_OR_BRACE.test(value)) return null;
      filled.length += value.length;
      out += value;
    }
  }
  return out;
}

const SEPARATOR = /[/\\]/;
const SEPARATORS = /[/\\]/g;
const separatorReplacement = (general: string | undefined) => (general === "remove" ? "" : general === "_" ? "_" : "-");

/**
 * Field values are data: a "/" or "\" in a server's value would make a folder, so it is replaced
 * as the character replacement's `general` policy says ("remove" drops it; any other policy than
 * "_" gives "-").
 */
export function fieldsAsData(fields: FieldRecord, general: string | undefined): FieldRecord {
  const replacement = separatorReplacement(general);
  // A pattern: JavaScriptCore looks for a character in a string far faster so than with includes.
  const separates = (value: FieldValue) => typeof value === "string" && value !== "" && SEPARATOR.test(value);
  // Most names hold no separator: the fields then serve as they are (nobody changes them). Read
  // without a list of the values made first: this runs once for every item named.
  let any = false;
  for (const name in fields) {
    if (Object.hasOwn(fields, name) && separates(fields[name])) {
      any = true;
      break;
    }
  }
  if (!any) return fields;
  const safe: FieldRecord = {};
  for (const [name, value] of Object.entries(fields)) {
    safe[name] = separates(value) ? (value as string).replace(SEPARATORS, replacement) : value;
  }
  return safe;
}

const idFrom = (pattern: RegExp) => (guid: string) => pattern.exec(guid)?.[1] ?? null;
export const imdbIdFromGuid = idFrom(/imdb:\/\/(tt\d+)/i);
export const tvdbIdFromGuid = idFrom(/tvdb:\/\/(\d+)/i);
export const tmdbIdFromGuid = idFrom(/tmdb:\/\/(\d+)/i);

export type FieldAvailability = "both" | "movies" | "episodes" | "music";

export interface TemplateField {
  name: string;
  description: string;
  example: string;
  availableIn: FieldAvailability;
}

const field = (name: string, description: string, example: string, availableIn: FieldAvailability): TemplateField => ({
  name,
  description,
  example,
  availableIn,
});

/** The documented fields, in the order the reference shows them. */
export const templateFields: readonly TemplateField[] = [
  field("title", "The main title of the movie/episode", "Inception", "both"),
  field("year", "Release year (movies) or air year (episodes)", "2010", "both"),
  field("ext", "File extension (e.g., .mkv, .mp4)", ".mkv", "both"),
  field("edition", "Edition name (processed based on settings - use actual Plex tokens like {edition-extended})", "{edition-extended}", "movies"),
  field("editionToken", "The raw Plex edition token (e.g., '{edition-extended}')", "{edition-extended}", "movies"),
  field("editionTitle", "Human-readable edition name (e.g., 'Extended Edition')", "Extended Edition", "movies"),
  field("genre", "Primary genre of the movie", "Sci-Fi", "movies"),
  field("rating", "Content rating (e.g., PG-13, R)", "PG-13", "movies"),
  field("studio", "Production studio", "Warner Bros.", "movies"),
  field("director", "Director name", "Lena Marchetti", "movies"),
  field("writer", "Writer name", "Lena Marchetti", "movies"),
  field("country", "Country of origin", "USA", "movies"),
  field("tagline", "Movie tagline", "Your mind is the scene of the crime", "movies"),
  field("summary", "Brief plot summary", "A thief who steals corporate secrets...", "movies"),
  field("showTitle", "The TV show title", "Breaking Bad", "episodes"),
  field("season", "Season number (can be formatted with padding)", "5", "episodes"),
  field("episode", "Episode number (can be formatted with padding)", "12", "episodes"),
  field("grandparentTitle", "Alternative show title field", "Breaking Bad", "episodes"),
  field("parentTitle", "Season title if available", "Season 5", "episodes"),
  field("parentIndex", "Season number (alternative to season)", "5", "episodes"),
  field("index", "Episode number (alternative to episode)", "12", "episodes"),
  field("artist", "The artist name", "The Larkspurs", "music"),
  field("album", "The album name", "Abbey Road", "music"),
  field("track", "The track title", "Come Together", "music"),
  field("trackNumber", "Track number (can be formatted with padding)", "1", "music"),
  field("disc", "Disc number (for multi-disc albums)", "1", "music"),
  field("year", "Release year of the track/album", "1969", "music"),
  field("genre", "Music genre", "Rock", "music"),
  field("title:02", "Pad numbers with leading zeros (e.g., {season:02})", "05", "both"),
  field("title:03", "Pad numbers with 3 digits (e.g., {episode:03})", "012", "both"),
  field("imdb", "IMDB ID (extracted from Plex GUID)", "tt0111161", "both"),
  field("thetvdb", "TVDB ID (extracted from Plex GUID)", "81189", "both"),
  field("tmdb", "TMDb ID (extracted from Plex GUID)", "278", "both"),
  field("ids", "All available IDs combined (based on settings)", " {imdb} {thetvdb}", "both"),
];
