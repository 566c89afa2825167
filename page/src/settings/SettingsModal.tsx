// The settings overlay: a movable dialog over the screen, five tabs editing a working copy of the
// settings, Save & Close, a guarded close, and export and import of the settings as JSON. Edits
// reach the store only with Save & Close, so closing without saving really discards them.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { invoke, message, saveDialog } from "../base/bridge";
import { CloseIcon, MoonIcon, SunIcon, WarningIcon } from "../kit/icons";
import { useTheme } from "../kit/theme";
import { GeneralTab } from "./GeneralTab";
import { deepMergeSettings, isPlainObject, withDefaultTypes } from "../base/settingsMerge";
import { EditionParserModal } from "./EditionParserModal";
import { MiscTab } from "./MiscTab";
import { DEFAULT_SETTINGS, type EditionParser, type UiSettings } from "../base/settingsModel";
import { MoviesTab } from "./MoviesTab";
import { MusicTab } from "./MusicTab";
import { CLOSE_TITLE, UNSAVED_QUESTION } from "./panels";
import { TvTab } from "./TvTab";
import { useSettings } from "../base/settingsStore";

export const LAST_TAB_KEY = "kestrova.settings.lastTab";

export const TABS = [
  { key: "general", label: "General" },
  { key: "movies", label: "Movies" },
  { key: "tv", label: "TV Shows" },
  { key: "music", label: "Music" },
  { key: "misc", label: "Misc" },
] as const;

const UNSAFE_KEYS = new Set(["__proto__", "constructor", "prototype"]);

function storedTab(): string {
  try {
    return localStorage.getItem(LAST_TAB_KEY) ?? "general";
  } catch {
    return "general";
  }
}

/** The text of a chosen file. */
function readFileText(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(file);
  });
}

export class SettingsImportError extends Error {}

/**
 * The working copy with an imported file's members put in place. A section the file names is
 * merged over the section as it stands: members the file names replace, members it leaves out
 * keep their values. So a file shared for its templates and a theme never changes how the sign-in
 * is kept, and the import itself touches no token. A member of another kind than the one it
 * replaces keeps its value; JSON null changes nothing; a text that is no JSON object is refused.
 */
export function importSettings(current: UiSettings, text: string): UiSettings {
  const parsed: unknown = JSON.parse(text);
  if (parsed === null) return current;
  if (!isPlainObject(parsed)) throw new SettingsImportError("The settings file does not hold a JSON object");
  const next: Record<string, unknown> = { ...current };
  const standing = current as unknown as Record<string, unknown>;
  for (const key of Object.keys(parsed)) {
    if (UNSAFE_KEYS.has(key)) continue;
    const value = parsed[key];
    next[key] = isPlainObject(value) && isPlainObject(standing[key]) ? deepMergeSettings(standing[key], value) : value;
  }
  return withDefaultTypes(DEFAULT_SETTINGS, withDefaultTypes(current, next));
}

export function SettingsModal({ onClose }: { onClose: () => void }) {
  const { settings, updateSettings } = useSettings();
  const { resolvedTheme, toggleTheme } = useTheme();
  const [tab, setTab] = useState<string>(storedTab);
  const [working, setWorking] = useState<UiSettings>(settings);
  const [hasChanges, setHasChanges] = useState(false);
  const [isSaving, setIsSaving] = useState(false);
  const [showConfirmDialog, setShowConfirmDialog] = useState(false);
  const [isEditionParsersModalOpen, setEditionParsersModalOpen] = useState(false);
  const [position, setPosition] = useState({ x: 0, y: 0 });
  const [isDragging, setIsDragging] = useState(false);
  const press = useRef<{ x: number; y: number } | null>(null);
  const dragBase = useRef({ x: 0, y: 0 });
  const positionRef = useRef(position);
  positionRef.current = position;
  const dialogRef = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const hasChangesRef = useRef(hasChanges);
  hasChangesRef.current = hasChanges;

  const edit = useCallback((section: keyof UiSettings, value: unknown) => {
    setWorking((old) => ({ ...old, [section]: value }));
    setHasChanges(true);
  }, []);

  const editParsers = useCallback((parsers: EditionParser[]) => {
    setWorking((old) => ({ ...old, movies: { ...old.movies, editions: { ...old.movies.editions, parsers } } }));
    setHasChanges(true);
  }, []);

  const requestClose = useCallback(() => {
    if (hasChangesRef.current) setShowConfirmDialog(true);
    else onClose();
  }, [onClose]);

  // Follow the store: its changes (the header's theme toggle) come from outside the working copy.
  // Pending edits are kept; only the store's theme is taken into them.
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setWorking((old) =>
      hasChangesRef.current ? { ...old, general: { ...old.general, theme: settings.general.theme } } : settings,
    );
    setPosition({ x: 0, y: 0 });
    press.current = null;
    setIsDragging(false);
  }, [settings]);

  // The body does not scroll behind the overlay; Escape anywhere asks to close.
  useLayoutEffect(() => {
    const overflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    return () => {
      document.body.style.overflow = overflow;
    };
  }, []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") requestClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [requestClose]);

  // Dragging by the header: a press becomes a drag after more than 3 pixels.
  useEffect(() => {
    const move = (e: MouseEvent) => {
      const start = press.current;
      if (!start) return;
      const dx = e.clientX - start.x;
      const dy = e.clientY - start.y;
      let dragging = isDraggingRef.current;
      if (!dragging) {
        if (Math.abs(dx) <= 3 && Math.abs(dy) <= 3) return;
        dragBase.current = positionRef.current;
        dragging = true;
        isDraggingRef.current = true;
        setIsDragging(true);
      }
      const box = dialogRef.current?.getBoundingClientRect();
      const width = box?.width ?? 0;
      const height = box?.height ?? 0;
      const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);
      setPosition({
        x: clamp(dragBase.current.x + dx, 100 - width, window.innerWidth - 100),
        y: clamp(dragBase.current.y + dy, 100 - height, window.innerHeight - 100),
      });
    };
    const release = () => {
      press.current = null;
      isDraggingRef.current = false;
      setIsDragging(false);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", release);
    window.addEventListener("blur", release);
    document.documentElement.addEventListener("mouseleave", release);
    return () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", release);
      window.removeEventListener("blur", release);
      document.documentElement.removeEventListener("mouseleave", release);
    };
  }, []);
  const isDraggingRef = useRef(false);
  useEffect(() => {
    if (!isDragging) return;
    const selection = document.body.style.userSelect;
    document.body.style.userSelect = "none";
    return () => {
      document.body.style.userSelect = selection;
    };
  }, [isDragging]);

  const onHeaderDown = (e: ReactMouseEvent) => {
    if ((e.target as HTMLElement).closest("button")) return;
    e.preventDefault();
    press.current = { x: e.clientX, y: e.clientY };
  };

  const chooseTab = (key: string) => {
    setTab(key);
    try {
      localStorage.setItem(LAST_TAB_KEY, key);
    } catch {
      // not remembered
    }
  };

  const saveAndClose = () => {
    if (!hasChanges) {
      onClose();
      return;
    }
    setIsSaving(true);
    try {
      updateSettings(working);
      setHasChanges(false);
      onClose();
    } catch (error) {
      console.error("Failed to save settings:", error);
    } finally {
      setIsSaving(false);
    }
  };

  const exportSettings = async () => {
    try {
      const contents = JSON.stringify(working, null, 2);
      const path = await saveDialog({ defaultPath: "kestrova-settings.json", filters: [{ name: "JSON", extensions: ["json"] }] });
      if (!path) return;
      await invoke("write_text_file", { path, contents });
      void message("Settings exported successfully!");
      console.log("Settings exported to file:", path);
    } catch (error) {
      console.error("Failed to export settings:", error);
      void message("Failed to export settings. Please try again.");
    }
  };

  const startImport = () => {
    try {
      fileInput.current!.value = "";
      fileInput.current!.click();
    } catch (error) {
      console.error("Failed to import settings:", error);
      void message("Failed to import settings. Please try again.");
    }
  };
  const onFileChosen = async (file: File | undefined) => {
    if (!file) return;
    try {
      const next = importSettings(working, await readFileText(file));
      setWorking(next);
      setHasChanges(true);
      void message("Settings imported successfully!");
      console.log("Settings imported successfully");
    } catch (error) {
      void message("Failed to parse settings JSON. Please check the file format and try again.");
      console.error("Failed to parse imported settings:", error);
    }
  };

  let content: ReactNode = null;
  if (tab === "general") content = <GeneralTab settings={working} onChange={(v) => edit("general", v)} />;
  else if (tab === "misc") content = <MiscTab settings={working} onChange={(v) => edit("misc", v)} />;
  else if (tab === "movies")
    content = <MoviesTab settings={working} onChange={(v) => edit("movies", v)} onConfigureEditionParsers={() => setEditionParsersModalOpen(true)} />;
  else if (tab === "tv") content = <TvTab settings={working} onChange={(v) => edit("tv", v)} />;
  else if (tab === "music") content = <MusicTab settings={working} onChange={(v) => edit("music", v)} />;

  const footerButton =
    "rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 text-sm text-neutral-100 hover:border-cyan-500 disabled:cursor-not-allowed disabled:opacity-50";

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50" role="presentation" data-testid="settings-backdrop">
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        style={{ transform: `translate(${position.x}px, ${position.y}px)` }}
        className="flex max-h-[90vh] w-[min(960px,95vw)] flex-col rounded-xl border border-neutral-700 bg-[var(--bg-secondary)] shadow-2xl"
      >
        <div
          onMouseDown={onHeaderDown}
          data-testid="settings-header"
          className={`flex items-center justify-between border-b border-neutral-700 px-6 py-4 ${isDragging ? "cursor-grabbing" : "cursor-grab"}`}
        >
          <h2 id="settings-title" className="text-xl font-semibold text-neutral-100">
            Settings
          </h2>
          <div className="flex items-center gap-2">
            <button type="button" title="Toggle theme" onClick={toggleTheme} className="rounded-md border border-neutral-700 p-1.5 text-neutral-200 hover:border-cyan-500">
              {resolvedTheme === "dark" ? <SunIcon className="h-4 w-4" /> : <MoonIcon className="h-4 w-4" />}
            </button>
            <button type="button" title={CLOSE_TITLE} onClick={requestClose} className="rounded-md border border-neutral-700 p-1.5 text-neutral-200 hover:border-cyan-500">
              <CloseIcon className="h-4 w-4" />
            </button>
          </div>
        </div>
        <div role="tablist" className="flex gap-1 border-b border-neutral-700 px-6">
          {TABS.map((entry) => (
            <button
              key={entry.key}
              type="button"
              role="tab"
              aria-selected={tab === entry.key}
              onClick={() => chooseTab(entry.key)}
              className={`border-b-2 px-3 py-2 text-sm ${tab === entry.key ? "border-cyan-500 text-cyan-500" : "border-transparent text-neutral-400 hover:text-neutral-100"}`}
            >
              {entry.label}
            </button>
          ))}
        </div>
        {/* Keyed by the tab, so each tab opens at its top. */}
        <div key={tab} className="min-h-0 flex-1 overflow-y-auto px-6 py-4" role="tabpanel" data-testid="settings-content">
          {content}
        </div>
        <div className="flex items-center justify-between gap-2 border-t border-neutral-700 px-6 py-3">
          <span className="text-sm text-neutral-400">{hasChanges ? "You have unsaved changes" : "Settings are up to date"}</span>
          <div className="flex items-center gap-2">
            <button type="button" title="Export settings to JSON file" onClick={() => void exportSettings()} className={footerButton}>
              Export
            </button>
            <button type="button" title="Import settings from JSON file" onClick={startImport} className={footerButton}>
              Import
            </button>
            <input
              ref={fileInput}
              type="file"
              accept=".json"
              hidden
              data-testid="settings-import-file"
              onChange={(e) => void onFileChosen(e.target.files?.[0])}
            />
            <button type="button" onClick={requestClose} disabled={isSaving} className={footerButton}>
              {hasChanges ? "Cancel" : "Close"}
            </button>
            <button
              type="button"
              onClick={saveAndClose}
              disabled={!hasChanges || isSaving}
              className="rounded-md bg-cyan-500 px-3 py-1.5 text-sm font-medium text-neutral-900 hover:bg-cyan-400 disabled:cursor-not-allowed disabled:opacity-50"
            >
              {isSaving ? "Saving..." : "Save & Close"}
            </button>
          </div>
        </div>
      </div>
      <EditionParserModal
        isOpen={isEditionParsersModalOpen}
        onClose={() => setEditionParsersModalOpen(false)}
        parsers={working.movies.editions.parsers}
        onChange={editParsers}
      />
      {/* Above the edition-parser dialog too: Escape there asks here. */}
      {showConfirmDialog && (
        <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/50" onClick={() => setShowConfirmDialog(false)} data-testid="unsaved-backdrop">
          <div role="alertdialog" aria-labelledby="unsaved-title" onClick={(e) => e.stopPropagation()} className="w-[420px] rounded-xl border border-neutral-700 bg-neutral-900 p-6 shadow-2xl">
            <div className="mb-3 flex items-center gap-3">
              <WarningIcon className="h-6 w-6 text-amber-500" />
              <h3 id="unsaved-title" className="text-lg font-semibold text-neutral-100">
                Unsaved Changes
              </h3>
            </div>
            <p className="mb-4 text-sm text-neutral-300">{UNSAVED_QUESTION}</p>
            <div className="flex justify-end gap-2">
              <button type="button" onClick={() => setShowConfirmDialog(false)} className={footerButton}>
                Cancel
              </button>
              <button
                type="button"
                onClick={() => {
                  setShowConfirmDialog(false);
                  onClose();
                }}
                className="rounded-md bg-red-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-red-700"
              >
                Close Without Saving
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
