// "Map Plex Paths": which local folder holds each folder a server reports as a library root. The
// dialog edits one server's mappings of the roots it shows, tests a folder on request, and on
// Save writes the settings file's "pathMappings" whole, keeping every entry it does not show.
import { useEffect, useMemo, useState } from "react";
import { invoke, openDialog, type LibrarySection, type MappingTestResult, type StoredPathMapping } from "../base/bridge";
import { badgeTones, errorText } from "../kit/chrome";
import { CloseIcon } from "../kit/icons";

export type MappingStatus = "unknown" | "ok" | "missing" | "not_writable";

export interface MappingRow {
  plex_root: string;
  /** As typed or picked: never trimmed. */
  local_root: string;
  status: MappingStatus;
  details?: string;
}

/** The settings document's path mappings; anything but a list counts as none. */
export function storedPathMappings(document: { pathMappings?: unknown } | null | undefined): StoredPathMapping[] {
  const list = document?.pathMappings;
  return Array.isArray(list) ? (list as StoredPathMapping[]) : [];
}

/** The roots of all libraries in library order, duplicates kept. */
export function shownRootsOf(libraries: readonly Pick<LibrarySection, "roots">[]): string[] {
  return libraries.flatMap((library) => library.roots ?? []);
}

/** A row per shown root, with this server's stored local folder for it. */
export function rowsFromStored(stored: readonly StoredPathMapping[], serverId: string, roots: readonly string[]) {
  const mine = stored.filter((entry) => entry.server_id === serverId);
  const rows: Record<string, MappingRow> = {};
  for (const root of roots) {
    const found = mine.find((entry) => entry.plex_root === root);
    rows[root] = { plex_root: root, local_root: found?.local_root ?? "", status: "unknown" };
  }
  return rows;
}

/**
 * The list to store: every entry of other servers, and of this server for roots not shown, in
 * place; then one entry per shown root whose field is not blank. A blank field removes its entry.
 */
export function mappingsAfterSave(
  stored: readonly StoredPathMapping[],
  serverId: string,
  roots: readonly string[],
  rows: Readonly<Record<string, MappingRow>>,
): StoredPathMapping[] {
  const shown = new Set(roots);
  const kept = stored.filter((entry) => !(entry.server_id === serverId && shown.has(entry.plex_root)));
  const added: StoredPathMapping[] = [];
  for (const root of new Set(roots)) {
    const local = rows[root]?.local_root ?? "";
    if (local.trim() !== "") added.push({ server_id: serverId, plex_root: root, local_root: local });
  }
  return [...kept, ...added];
}

export function statusOfTest(result: MappingTestResult): MappingStatus {
  if (result.ok) return "ok";
  if (result.exists && !result.writable) return "not_writable";
  if (result.exists && result.writable) return "unknown";
  return "missing";
}

export const PATH_PLACEHOLDER = "e.g., Z:\\\\Series or /mnt/nas/Series";

const badges: Record<MappingStatus, { text: string; className: string } | null> = {
  unknown: null,
  ok: { text: "OK", className: badgeTones.green },
  missing: { text: "Missing", className: badgeTones.red },
  not_writable: { text: "Read-only", className: badgeTones.yellow },
};

const smallButton =
  "rounded-md border border-neutral-700 bg-neutral-800 px-2 py-1 text-xs text-neutral-100 hover:border-cyan-500 disabled:cursor-not-allowed disabled:opacity-50";

export function PathMappingModal({
  serverId,
  libraries,
  onClose,
  onSaved,
}: {
  serverId: string;
  libraries: readonly Pick<LibrarySection, "key" | "type" | "title" | "roots">[];
  onClose: () => void;
  onSaved?: () => void;
}) {
  const roots = useMemo(() => shownRootsOf(libraries), [libraries]);
  const rootsKey = JSON.stringify(roots);
  const [rows, setRows] = useState<Record<string, MappingRow> | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    const shown: string[] = JSON.parse(rootsKey);
    invoke("get_settings").then(
      (document) => live && setRows(rowsFromStored(storedPathMappings(document), serverId, shown)),
      () => live && setRows(rowsFromStored([], serverId, shown)),
    );
    return () => {
      live = false;
    };
  }, [serverId, rootsKey]);

  const updateRow = (root: string, change: Partial<MappingRow>) =>
    setRows((current) => {
      const base = current ?? rowsFromStored([], serverId, roots);
      const row = base[root] ?? { plex_root: root, local_root: "", status: "unknown" as const };
      return { ...base, [root]: { ...row, ...change } };
    });

  const pick = async (root: string) => {
    const current = rows?.[root]?.local_root ?? "";
    try {
      const chosen = await openDialog({ directory: true, multiple: false });
      if (typeof chosen === "string" && chosen !== "") {
        updateRow(root, { local_root: chosen });
        return;
      }
    } catch (failure) {
      console.warn("plugin dialog open failed, falling back to prompt", failure);
    }
    const typed = window.prompt(`Enter local folder path for:\n${root}`, current);
    if (typed) updateRow(root, { local_root: typed });
  };

  const test = async (root: string) => {
    const row = rows?.[root];
    if (!row) return;
    try {
      const result = await invoke("test_mapping", { serverId, plexRoot: root, localRoot: row.local_root });
      updateRow(root, { status: statusOfTest(result), details: result.details });
    } catch (failure) {
      updateRow(root, { status: "missing", details: errorText(failure) });
    }
  };

  const save = async () => {
    setSaving(true);
    setSaveError(null);
    try {
      let saved = false;
      try {
        const document = await invoke("get_settings");
        const next = mappingsAfterSave(storedPathMappings(document), serverId, roots, rows ?? {});
        await invoke("save_settings", { settings: { pathMappings: next } });
        saved = true;
      } catch (failure) {
        console.error("save error", failure);
        setSaveError(errorText(failure));
      }
      if (!saved) return;
      for (const library of libraries) {
        try {
          await invoke("invalidate_show_mapping_cache", { serverId, libraryId: library.key });
        } catch (failure) {
          console.warn(`Failed to invalidate cache for library ${library.key}:`, failure);
        }
      }
      onSaved?.();
      onClose();
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/60 p-6">
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Map Plex Paths"
        className="flex w-full max-w-4xl flex-col rounded-lg border border-neutral-700 bg-neutral-900 shadow-xl"
      >
        <div className="flex items-center justify-between border-b border-neutral-800 px-5 py-3">
          <h2 className="text-lg font-semibold text-neutral-100">Map Plex Paths</h2>
          <button type="button" className={smallButton + " inline-flex items-center gap-1"} onClick={onClose}>
            <CloseIcon className="h-3.5 w-3.5" />
            Close
          </button>
        </div>
        <div className="flex max-h-[50vh] flex-col gap-5 overflow-y-auto px-5 py-4">
          {libraries.length === 0 && (
            <p className="text-sm text-neutral-400">No libraries found. Try reloading libraries or ensure the Plex token is valid.</p>
          )}
          {libraries.map((library) => (
            <section key={library.key} aria-label={library.title}>
              <h3 className="mb-2 text-sm font-semibold text-neutral-200">
                {library.title} ({library.type})
              </h3>
              <table className="w-full table-fixed text-left text-sm">
                <thead className="text-xs text-neutral-400">
                  <tr>
                    <th className="w-2/5 pb-1 font-medium">Plex Folder</th>
                    <th className="pb-1 font-medium">Local Path</th>
                    <th className="w-48 pb-1 font-medium">Test</th>
                  </tr>
                </thead>
                <tbody>
                  {(library.roots ?? []).map((root, index) => {
                    const row = rows?.[root];
                    const badge = badges[row?.status ?? "unknown"];
                    return (
                      <tr key={`${root}\u0000${index}`} className="align-top">
                        <td className="break-all py-1 pr-3 font-mono text-xs text-neutral-200">{root}</td>
                        <td className="py-1 pr-3">
                          <input
                            type="text"
                            aria-label={`Local path for ${root}`}
                            className="w-full rounded-md border border-neutral-700 bg-neutral-800 px-2 py-1 text-sm text-neutral-100 placeholder:text-neutral-500 focus:outline-none focus:ring-2 focus:ring-cyan-500/50"
                            placeholder={PATH_PLACEHOLDER}
                            value={row?.local_root ?? ""}
                            onChange={(event) => updateRow(root, { local_root: event.target.value })}
                          />
                          {row?.details ? <p className="mt-1 text-xs text-neutral-500">{row.details}</p> : null}
                        </td>
                        <td className="py-1">
                          <div className="flex items-center gap-2">
                            <button type="button" className={smallButton} onClick={() => void pick(root)}>
                              Pick…
                            </button>
                            <button type="button" className={smallButton} onClick={() => void test(root)}>
                              Test
                            </button>
                            {badge && (
                              <span className={badge.className}>{badge.text}</span>
                            )}
                          </div>
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </section>
          ))}
        </div>
        <div className="flex items-center justify-end gap-3 border-t border-neutral-800 px-5 py-3">
          {saveError !== null && (
            <p role="alert" className="mr-auto text-sm text-red-400">
              Could not save the mappings: {saveError}
            </p>
          )}
          <button type="button" className={smallButton + " px-3 py-1.5 text-sm"} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            disabled={saving}
            onClick={() => void save()}
            className="rounded-md bg-cyan-500 px-3 py-1.5 text-sm font-medium text-neutral-900 hover:bg-cyan-400 disabled:cursor-not-allowed disabled:opacity-50"
          >
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
