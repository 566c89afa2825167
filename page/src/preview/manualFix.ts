// The Edit Metadata dialog's fields and the manual fix a save makes of them.
import type { PreviewItem } from "../naming/proposal";
import type { ManualFix, ManualFixOverrides } from "../base/settingsModel";

type FieldKind = "text" | "number";

export interface EditField {
  /** The input's element id. */
  id: string;
  label: string;
  kind: FieldKind;
  override: keyof ManualFixOverrides;
  /** The value the field starts with: the one in force. */
  start: (item: Loose) => unknown;
}

type Loose = Record<string, unknown>;

const field = (id: string, label: string, kind: FieldKind, override: keyof ManualFixOverrides, from: string): EditField => ({
  id,
  label,
  kind,
  override,
  start: (item) => item[from],
});

/** The fields of each kind of item, in the dialog's order. */
export const EDIT_FIELDS: Record<string, readonly EditField[]> = {
  movie: [
    field("edit-title", "Title", "text", "title", "title"),
    field("edit-year", "Year", "number", "year", "year"),
    field("edit-edition", "Edition", "text", "editionTitle", "editionTitle"),
  ],
  episode: [
    field("edit-show-title", "Show Title", "text", "showTitle", "showTitle"),
    field("edit-episode-title", "Episode Title", "text", "episodeTitle", "title"),
    field("edit-season", "Season", "number", "season", "season"),
    field("edit-episode", "Episode", "number", "episode", "index"),
  ],
  music: [field("edit-track-title", "Track Title", "text", "track", "track")],
};

/** A field's starting text: the value in force, empty when there is none. */
export function startingText(fieldOf: EditField, item: PreviewItem): string {
  const value = fieldOf.start(item as unknown as Loose);
  return value === undefined || value === null ? "" : String(value);
}

/**
 * The fix a save stores, or null when no field holds a value (then nothing is stored and an
 * earlier fix stays). A number is read as a whole number from the start of its text; a text
 * that does not begin with one gives no value.
 */
export function manualFixFromFields(
  row: { id: string; kind: string; metadata?: PreviewItem | null },
  values: Readonly<Record<string, string>>,
  now: number = Date.now(),
): ManualFix | null {
  if (!row.metadata) return null;
  const overrides: Record<string, string | number> = {};
  for (const f of EDIT_FIELDS[row.kind] ?? []) {
    const text = values[f.id] ?? "";
    if (text === "") continue;
    if (f.kind === "number") {
      const number = Number.parseInt(text, 10);
      if (Number.isNaN(number)) continue;
      overrides[f.override] = number;
    } else {
      overrides[f.override] = text;
    }
  }
  if (Object.keys(overrides).length === 0) return null;
  return { ratingKey: row.id, mediaType: row.kind, overrides: overrides as ManualFixOverrides, createdAt: now };
}
