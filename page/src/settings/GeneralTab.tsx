// The General tab: sign-in persistence, behaviour, diagnostics, encoding, conflicts, safety,
// subtitles, an example panel of the safety settings, and the default load limits.
import { invoke, message, revealItemInDir, saveDialog } from "../base/bridge";
import { Radio } from "../kit/controls";
import { errorText } from "../kit/chrome";
import { WarningIcon } from "../kit/icons";
import type { UiSettings } from "../base/settingsModel";
import { ExampleColumn, ExamplePanel, LabelledSwitch, LimitField, RadioRow, SettingRow, SettingsPanel, SwitchRow, withMember, type ResultLine } from "./panels";

type General = UiSettings["general"];

/** Forgets the stored access token everywhere; each step runs even when the one before failed. */
export async function clearSavedCredentials(): Promise<void> {
  await invoke("secure_clear_token").catch(() => {});
  await invoke("save_settings", { settings: { auth: { plexToken: null } } }).catch(() => {});
  try {
    localStorage.removeItem("plexToken");
  } catch {
    // local storage unavailable: nothing to remove
  }
}

export function diagnosticBundleName(now: Date = new Date()): string {
  return `kestrova-diagnostics-${now.toISOString().slice(0, 10)}.zip`;
}

export async function exportDiagnosticBundle(): Promise<void> {
  try {
    const chosen = await saveDialog({
      defaultPath: diagnosticBundleName(),
      filters: [{ name: "Diagnostic bundles", extensions: ["zip"] }],
    });
    if (!chosen) return;
    const targetPath = chosen.endsWith(".zip") ? chosen : `${chosen}.zip`;
    const written = await invoke("export_diagnostic_bundle_zip", { targetPath });
    void message(`Diagnostic bundle saved.\n\nPath: ${written}`);
  } catch (error) {
    void message(`Failed to export diagnostic bundle: ${errorText(error)}`);
  }
}

export async function openLogsFolder(): Promise<void> {
  try {
    await revealItemInDir(await invoke("get_logs_directory_path"));
  } catch (error) {
    void message(`Failed to open logs folder: ${errorText(error)}`);
  }
}

const RESERVED_SAMPLE = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])\./i;
const LONG_SAMPLE =
  "A Very Long Movie Title That Definitely Exceeds The Two Hundred Character Limit And Should Trigger A Warning Or Block.mkv";

/** The result lines of the safety example: path length, reserved name, Unicode, conflict. */
export function safetyResults(general: General): ResultLine[] {
  let length: ResultLine = { text: "🟩 GOOD", tone: "good" };
  if (general.safety.pathLengthCheck && LONG_SAMPLE.length > 255) length = { text: "🟥 ERROR (>255 chars)", tone: "error" };
  else if (general.safety.pathLengthCheck && LONG_SAMPLE.length > 200) length = { text: "🟨 WARNING (>200 chars)", tone: "warning" };
  const reserved: ResultLine =
    general.safety.reservedNamesCheck && RESERVED_SAMPLE.test("CON.txt")
      ? { text: "🟥 ERROR (reserved name)", tone: "error" }
      : { text: "🟩 GOOD", tone: "good" };
  const mode = general.encoding.mode;
  const unicode: ResultLine =
    mode === "ascii"
      ? { text: "🟥 ERROR (non-ASCII)", tone: "error" }
      : mode === "transliterate"
        ? { text: "🟨 WARNING (transliterated)", tone: "warning" }
        : { text: "🟩 GOOD (Unicode kept)", tone: "good" };
  const conflict: ResultLine =
    general.conflictHandling === "skip"
      ? { text: "⏭️ WARNING (skipped)", tone: "warning" }
      : general.conflictHandling === "overwrite"
        ? { text: "🔄 WARNING (overwritten)", tone: "warning" }
        : { text: "🔢 WARNING (renamed)", tone: "warning" };
  return [length, reserved, unicode, conflict];
}

export function GeneralTab({ settings, onChange }: { settings: UiSettings; onChange: (general: General) => void }) {
  const general = settings.general;
  const set = <K extends keyof General>(key: K, value: General[K]) => onChange(withMember(general, key, value));
  const subtitles = general.subtitles;
  const setSubtitle = <K extends keyof General["subtitles"]>(key: K, value: General["subtitles"][K]) =>
    set("subtitles", withMember(subtitles, key, value));
  const setSafety = <K extends keyof General["safety"]>(key: K, value: boolean) => set("safety", withMember(general.safety, key, value));
  const setLimit = <K extends keyof General["pagination"]>(key: K, value: number) =>
    set("pagination", withMember(general.pagination, key, value));
  const switchRow = (label: string, checked: boolean, change: (value: boolean) => void) => (
    <SwitchRow label={label} checked={checked} onChange={change} />
  );

  return (
    <div>
      <SettingsPanel title="Plex Login Persistence">
        <Radio
          aria-label="Plex Login Persistence"
          className="self-start"
          value={general.authPersistence ?? "none"}
          onChange={(value) => set("authPersistence", value)}
          options={[
            { value: "none", label: "Don't remember (most secure)" },
            { value: "secure", label: "Remember in OS Keychain (recommended)" },
            { value: "file", label: "Remember in app config (less secure)" },
          ]}
        />
        <div className="flex justify-end">
          <button
            type="button"
            onClick={() => void clearSavedCredentials()}
            className="rounded-md border border-neutral-700 px-3 py-1.5 text-sm text-neutral-100 hover:border-red-500"
          >
            Clear saved Plex credentials
          </button>
        </div>
      </SettingsPanel>

      <SettingsPanel title="General Behavior">
        {switchRow("Preview before renaming", general.previewBeforeRename, (v) => set("previewBeforeRename", v))}
        <SettingRow label="Save rename log (txt/csv/json)">
          {(["txt", "csv", "json"] as const).map((kind) => (
            <LabelledSwitch
              key={kind}
              label={kind}
              checked={general.saveRenameLog[kind]}
              onChange={(v) => set("saveRenameLog", withMember(general.saveRenameLog, kind, v))}
            />
          ))}
        </SettingRow>
        {switchRow("Auto-create rollback log (undo)", general.autoRollbackLog, (v) => set("autoRollbackLog", v))}
      </SettingsPanel>

      <SettingsPanel title="Support & Diagnostics">
        <SettingRow label="Export diagnostic bundle for bug reports">
          <button type="button" onClick={() => void exportDiagnosticBundle()} className={actionButton}>
            Export bundle
          </button>
          <button type="button" onClick={() => void openLogsFolder()} className={actionButton}>
            Open logs folder
          </button>
        </SettingRow>
      </SettingsPanel>

      <SettingsPanel title="Filename Encoding">
        <RadioRow
          label="Mode"
          value={general.encoding.mode}
          onChange={(v) => set("encoding", withMember(general.encoding, "mode", v))}
          options={[
            { value: "unicode", label: "Keep Unicode" },
            { value: "transliterate", label: "Transliterate → ASCII" },
            { value: "ascii", label: "Force ASCII only" },
          ]}
        />
        {switchRow("Highlight non\u2011Latin in preview", general.encoding.highlightNonLatin, (v) =>
          set("encoding", withMember(general.encoding, "highlightNonLatin", v)),
        )}
      </SettingsPanel>

      <SettingsPanel title="Conflict Handling">
        <Radio
          aria-label="Conflict Handling"
          className="self-start"
          value={general.conflictHandling}
          onChange={(v) => set("conflictHandling", v)}
          options={[
            { value: "skip", label: "Skip" },
            { value: "overwrite", label: "Overwrite" },
            { value: "suffix2", label: "Append suffix (2)" },
          ]}
        />
      </SettingsPanel>

      <SettingsPanel title="Safety">
        {switchRow("Path length check (warn >200, block >255)", general.safety.pathLengthCheck, (v) => setSafety("pathLengthCheck", v))}
        {switchRow("Reserved filenames check (Windows: CON, AUX, …)", general.safety.reservedNamesCheck, (v) =>
          setSafety("reservedNamesCheck", v),
        )}
        {switchRow("Permissions check before renaming", general.safety.permissionsCheck, (v) => setSafety("permissionsCheck", v))}
      </SettingsPanel>

      <SettingsPanel title="Subtitles">
        {switchRow("Rename subtitles with video", subtitles.renameWithVideo, (v) => setSubtitle("renameWithVideo", v))}
        {switchRow("Preserve language codes & suffixes", subtitles.preserveLanguageCodes, (v) => setSubtitle("preserveLanguageCodes", v))}
        <RadioRow
          label="Language code handling"
          value={subtitles.languageCodeHandling}
          onChange={(v) => setSubtitle("languageCodeHandling", v)}
          options={[
            { value: "preserve", label: "Preserve" },
            { value: "normalize", label: "Normalize (ISO-639-2)" },
            { value: "strip", label: "Strip" },
          ]}
        />
        {switchRow("Skip subtitles", subtitles.skipSubtitles, (v) => setSubtitle("skipSubtitles", v))}
        {switchRow("Convert to UTF-8", subtitles.convertToUtf8, (v) => setSubtitle("convertToUtf8", v))}
        {subtitles.convertToUtf8 && (
          <div className="flex items-start gap-2 rounded-md border border-amber-500/60 bg-amber-500/15 p-3 text-sm text-amber-500" role="note">
            <WarningIcon className="mt-0.5 h-4 w-4 shrink-0" />
            <span>
              <strong>Warning:</strong> Automatic conversion may mis-detect encodings and corrupt characters. Enable only if you see garbled
              text.
            </span>
          </div>
        )}
        {switchRow("Backup before conversion", subtitles.backupBeforeConversion, (v) => setSubtitle("backupBeforeConversion", v))}
        {switchRow("Skip uncertain encoding detection", subtitles.skipUncertainEncoding, (v) => setSubtitle("skipUncertainEncoding", v))}
      </SettingsPanel>

      <ExamplePanel title="Safety & Processing Preview" heading="How safety settings affect processing:">
        <ExampleColumn
          heading="Sample scenarios:"
          lines={[
            "Very long movie title that exceeds path limits",
            "CON.txt (Windows reserved name)",
            "Movie with ñáéíóú characters",
            "File with overwrite conflict",
          ]}
        />
        <ExampleColumn heading="Safety results:" lines={safetyResults(general)} />
      </ExamplePanel>

      <SettingsPanel title="Default Load Limits">
        <LimitField label="Movies default limit" value={general.pagination.defaultMovieLimit} onChange={(v) => setLimit("defaultMovieLimit", v)} />
        <LimitField label="TV Shows default limit" value={general.pagination.defaultShowLimit} onChange={(v) => setLimit("defaultShowLimit", v)} />
        <LimitField label="Music default limit" value={general.pagination.defaultMusicLimit} onChange={(v) => setLimit("defaultMusicLimit", v)} />
      </SettingsPanel>
    </div>
  );
}

export const actionButton =
  "rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 text-sm text-neutral-100 transition-colors hover:border-cyan-500";
