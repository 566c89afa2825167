// The Misc tab: unmatched and non-media files, warnings, character replacement, an example panel of
// the file handling, and the show-mapping cache.
import { useState } from "react";
import { createPortal } from "react-dom";
import { message } from "../base/bridge";
import { clearAllShowMappingCaches, getCacheDirectoryPath } from "../screens/showMappingCache";
import { Radio, Select } from "../kit/controls";
import { WarningIcon } from "../kit/icons";
import { actionButton } from "./GeneralTab";
import type { UiSettings } from "../base/settingsModel";
import { ExampleColumn, ExamplePanel, SettingRow, SettingsPanel, SwitchRow, withMember, type ResultLine } from "./panels";

type Misc = UiSettings["misc"];

/** The result lines of the file-handling example: the unmatched video, the two non-media files, CON.txt. */
export function fileHandlingResults(misc: Misc): ResultLine[] {
  const unmatched: Record<string, ResultLine> = {
    leave: { text: "✅ Left in place", tone: "good" },
    move_unmatched: { text: "📁 WARNING (moved)", tone: "warning" },
    move_extras: { text: "📁 WARNING (moved)", tone: "warning" },
    delete: { text: "🗑️ WARNING (deleted)", tone: "warning" },
  };
  const nonMedia: Record<string, ResultLine> = {
    skip: { text: "⏭️ WARNING (skipped)", tone: "warning" },
    move_extras: { text: "📁 WARNING (moved)", tone: "warning" },
    delete: { text: "🗑️ WARNING (deleted)", tone: "warning" },
  };
  const empty: ResultLine = { text: "", tone: "good" };
  const other = Object.hasOwn(nonMedia, misc.nonMediaHandling) ? nonMedia[misc.nonMediaHandling] : empty;
  return [
    Object.hasOwn(unmatched, misc.unmatchedHandling) ? unmatched[misc.unmatchedHandling] : empty,
    other,
    other,
    misc.warnings.reservedNames ? { text: "🟥 ERROR (reserved)", tone: "error" } : { text: "✅ GOOD (processed)", tone: "good" },
  ];
}

export async function showCachePath(): Promise<void> {
  const path = await getCacheDirectoryPath();
  console.log("📁 Cache directory path:", path);
  void message(`Cache directory: ${path}`);
}

function ResetCacheDialog({ onClose }: { onClose: () => void }) {
  const reset = async () => {
    console.log("🔄 Starting cache clearing process...");
    try {
      await clearAllShowMappingCaches();
      console.log("✅ Cache clearing completed successfully");
      void message("Cache cleared successfully!");
      onClose();
    } catch (error) {
      console.error("❌ Cache clear error:", error);
      void message("Failed to clear cache. Check console for details.");
    }
  };
  return (
    <div className="fixed inset-0 z-[70] flex items-center justify-center bg-black/50">
      <div role="alertdialog" aria-labelledby="reset-cache-title" className="w-[420px] rounded-xl border border-neutral-700 bg-neutral-900 p-6 shadow-2xl">
        <div className="mb-3 flex items-center gap-3">
          <WarningIcon className="h-6 w-6 text-amber-500" />
          <div>
            <h3 id="reset-cache-title" className="text-lg font-semibold text-neutral-100">
              Reset Cache
            </h3>
            <p className="text-xs text-neutral-400">kestrova</p>
          </div>
        </div>
        <p className="mb-4 text-sm text-neutral-300">
          Are you sure you want to reset all cached library data? This will require re-analyzing show locations on next load.
        </p>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose} className={actionButton}>
            Cancel
          </button>
          <button type="button" onClick={() => void reset()} className="rounded-md bg-cyan-500 px-3 py-1.5 text-sm font-medium text-neutral-900">
            OK
          </button>
        </div>
      </div>
    </div>
  );
}

const CHARACTER_SELECTS: {
  key: keyof Misc["characterReplacement"];
  label: string;
  options: { value: string; label: string }[];
  hint: string;
}[] = [
  {
    key: "separators",
    label: "Separators (:)",
    options: [
      { value: "-", label: "-" },
      { value: "_", label: "_" },
      { value: "remove", label: "Remove" },
    ],
    hint: 'e.g. "Star Trek: Discovery" → "Star Trek - Discovery"',
  },
  {
    key: "quotes",
    label: 'Quotes (")',
    options: [
      { value: "'", label: "'" },
      { value: "`", label: "`" },
      { value: "remove", label: "Remove" },
    ],
    hint: "Swap double quotes with single quotes",
  },
  {
    key: "wildcards",
    label: "Wildcards (* ?)",
    options: [
      { value: "-", label: "-" },
      { value: "remove", label: "Remove" },
    ],
    hint: "Replace asterisks and question marks",
  },
  {
    key: "brackets",
    label: "Brackets (< >)",
    options: [
      { value: "()", label: "( )" },
      { value: "[]", label: "[ ]" },
      { value: "remove", label: "Remove" },
    ],
    hint: "Convert angle brackets to parentheses or square brackets",
  },
  {
    key: "general",
    label: "General (\\ / |)",
    options: [
      { value: "-", label: "-" },
      { value: "_", label: "_" },
      { value: "remove", label: "Remove" },
    ],
    hint: "Replace backslashes, forward slashes, and pipes",
  },
];

export function MiscTab({ settings, onChange }: { settings: UiSettings; onChange: (misc: Misc) => void }) {
  const [resetOpen, setResetOpen] = useState(false);
  const misc = settings.misc;
  const set = <K extends keyof Misc>(key: K, value: Misc[K]) => onChange(withMember(misc, key, value));
  const setWarning = (key: keyof Misc["warnings"], value: boolean) => set("warnings", withMember(misc.warnings, key, value));
  const switchRow = (label: string, key: keyof Misc["warnings"]) => (
    <SwitchRow label={label} checked={misc.warnings[key]} onChange={(v) => setWarning(key, v)} />
  );

  return (
    <div>
      <SettingsPanel title="Unmatched Files">
        <Radio
          aria-label="Unmatched Files"
          className="self-start"
          value={misc.unmatchedHandling}
          onChange={(v) => set("unmatchedHandling", v)}
          options={[
            { value: "leave", label: "Leave in place" },
            { value: "move_unmatched", label: "Move to Unmatched/" },
            { value: "move_extras", label: "Move to Extras/" },
            { value: "delete", label: "Delete (⚠ confirm)" },
          ]}
        />
      </SettingsPanel>

      <SettingsPanel title="Non-Media Files">
        <Radio
          aria-label="Non-Media Files"
          className="self-start"
          value={misc.nonMediaHandling}
          onChange={(v) => set("nonMediaHandling", v)}
          options={[
            { value: "skip", label: "Skip" },
            { value: "move_extras", label: "Move to Extras/" },
            { value: "delete", label: "Delete (⚠ confirm)" },
          ]}
        />
      </SettingsPanel>

      <SettingsPanel title="Advanced Warnings">
        {switchRow("Path length check", "pathLength")}
        {switchRow("Reserved names check", "reservedNames")}
        {switchRow("Non-media detection (.txt, .nfo, .jpg)", "nonMediaDetection")}
      </SettingsPanel>

      <SettingsPanel title="Character Replacement">
        <p className="text-sm text-neutral-300">Configure how invalid characters in filenames are replaced during renaming.</p>
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          {CHARACTER_SELECTS.map((entry, i) => (
            <div key={entry.key} className={`flex flex-col gap-1 ${i === CHARACTER_SELECTS.length - 1 ? "md:col-span-2" : ""}`}>
              <span className="text-sm text-neutral-200">{entry.label}</span>
              <Select
                aria-label={entry.label}
                value={misc.characterReplacement[entry.key]}
                options={entry.options}
                onChange={(v) => set("characterReplacement", withMember(misc.characterReplacement, entry.key, v))}
              />
              <span className="text-xs text-neutral-400">{entry.hint}</span>
            </div>
          ))}
        </div>
      </SettingsPanel>

      <ExamplePanel title="File Handling Preview" heading="How file handling settings work:">
        <ExampleColumn heading="Sample files:" lines={["Movie.Not.In.Plex.mkv", "movie.nfo", "poster.jpg", "CON.txt"]} />
        <ExampleColumn heading="File types:" lines={["Unmatched video", "Metadata file", "Image file", "Reserved name"]} />
        <ExampleColumn heading="Handling result:" lines={fileHandlingResults(misc)} />
      </ExamplePanel>

      <SettingsPanel title="Cache Management">
        <p className="text-sm text-neutral-300">
          Clear cached data for TV show libraries. This will force the app to re-analyze show locations on next load.
        </p>
        <SettingRow label="Reset cached libraries">
          <button type="button" onClick={() => setResetOpen(true)} className="rounded-md bg-red-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-red-700">
            Reset Cache
          </button>
          <button type="button" onClick={() => void showCachePath()} className="rounded-md bg-blue-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-blue-700">
            Show Cache Path
          </button>
        </SettingRow>
      </SettingsPanel>
      {/* On the page itself: inside the moved overlay it would cover only the tab's scrolling area. */}
      {resetOpen && createPortal(<ResetCacheDialog onClose={() => setResetOpen(false)} />, document.body)}
    </div>
  );
}
