// The Edit Metadata dialog: the item's names as they stand, corrected by hand and stored as a
// manual fix that the naming engine uses from then on.
import type { PreviewItem, ProposalRow } from "../naming/proposal";
import { CloseIcon } from "../kit/icons";
import { EDIT_FIELDS, startingText, type EditField } from "./manualFix";

export type EditableRow = Pick<ProposalRow, "id" | "kind"> & { metadata?: PreviewItem | null };

function Field({ field, item }: { field: EditField; item: PreviewItem }) {
  return (
    <label className="block text-sm">
      <span className="mb-1 block text-neutral-300">{field.label}</span>
      <input
        id={field.id}
        type={field.kind === "number" ? "number" : "text"}
        defaultValue={startingText(field, item)}
        className="w-full rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 text-neutral-100 focus:outline-none focus:ring-2 focus:ring-cyan-500/50"
      />
    </label>
  );
}

/** The fields' texts as they stand, by element id. */
export function readEditFields(kind: string): Record<string, string> {
  const values: Record<string, string> = {};
  for (const field of EDIT_FIELDS[kind] ?? []) {
    const input = document.getElementById(field.id) as HTMLInputElement | null;
    if (input) values[field.id] = input.value;
  }
  return values;
}

export function EditMetadataModal({
  row,
  currentPath,
  onSave,
  onClose,
}: {
  row: EditableRow;
  /** The row's path as the grid shows it. */
  currentPath: string;
  onSave: (values: Record<string, string>) => void;
  onClose: () => void;
}) {
  const fields = row.metadata ? (EDIT_FIELDS[row.kind] ?? []) : [];
  const numbers = row.kind === "episode" ? fields.filter((f) => f.kind === "number") : [];
  const texts = fields.filter((f) => !numbers.includes(f));
  return (
    <div
      className="fixed inset-0 z-40 flex items-center justify-center bg-black/60 p-6"
      data-testid="edit-metadata-backdrop"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div role="dialog" aria-modal="true" aria-labelledby="edit-heading" className="max-h-[80vh] w-full max-w-md space-y-4 overflow-y-auto rounded-lg border border-neutral-700 bg-neutral-900 p-6 text-neutral-100 shadow-2xl">
        <div className="flex items-center justify-between">
          <h2 id="edit-heading" className="text-lg font-semibold">
            Edit Metadata
          </h2>
          <button type="button" aria-label="Close" className="text-neutral-400 hover:text-neutral-100" onClick={onClose}>
            <CloseIcon className="h-5 w-5" />
          </button>
        </div>
        <div className="text-sm">
          <p className="mb-1 text-neutral-300">Current Path</p>
          <p className="break-all rounded-md bg-neutral-800 px-3 py-2 font-mono text-xs text-neutral-300">{currentPath}</p>
        </div>
        {row.metadata && texts.map((field) => <Field key={field.id} field={field} item={row.metadata!} />)}
        {row.metadata && numbers.length > 0 && (
          <div className="grid grid-cols-2 gap-3">
            {numbers.map((field) => (
              <Field key={field.id} field={field} item={row.metadata!} />
            ))}
          </div>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" className="rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 text-sm hover:border-cyan-500" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="rounded-md border border-cyan-500 bg-cyan-500 px-3 py-1.5 text-sm font-medium text-neutral-900 hover:bg-cyan-400"
            onClick={() => onSave(readEditFields(row.kind))}
          >
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
