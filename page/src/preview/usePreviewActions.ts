// What the toolbar and the dialogs do: apply the selected rows of the page on view, show the
// summary and clean up, undo the last run, export a snapshot, and store a manual fix.
import { useCallback, useRef, useState } from "react";
import { confirm, invoke, message, type CleanupResult } from "../base/bridge";
import { errorText } from "../kit/chrome";
import { upsertManualFix, type UiSettings } from "../base/settingsModel";
import {
  anyRedSelected,
  buildApplyOperations,
  cleanupPaths,
  cleanupResultOf,
  failureReport,
  NO_RENAME_CLEANUP,
  proceedQuestion,
  rowsSent,
  snapshotSavedText,
  TEXT,
  undoSuccessText,
  type ApplicableRow,
} from "./apply";
import type { ApplySummary } from "./ApplyDialogs";
import type { EditableRow } from "./EditMetadataModal";
import { manualFixFromFields } from "./manualFix";
import { buildPreviewSnapshot, type SnapshotInput } from "./snapshot";

export interface ActionInputs {
  serverId: string;
  settings: UiSettings;
  updateSettings: (next: UiSettings) => void;
  rows: readonly ApplicableRow[];
  displayRows: readonly ApplicableRow[];
  pageRows: readonly ApplicableRow[];
  selectedIds: ReadonlySet<string>;
  clearSelection: () => void;
  /** Loads page one again from the server (and so clears the selection). */
  reload: () => void;
  /** The snapshot's view of the screen, read when it is exported. */
  snapshot: () => Omit<SnapshotInput, "settings" | "displayRows">;
}

export function usePreviewActions(inputs: ActionInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;

  const [busy, setBusy] = useState(false);
  const [applyInProgress, setApplyInProgress] = useState(false);
  const [applyOperationCount, setApplyOperationCount] = useState(0);
  const [lastApplySummary, setLastApplySummary] = useState<ApplySummary | null>(null);
  const [cleanupInProgress, setCleanupInProgress] = useState(false);
  const [cleanupResult, setCleanupResult] = useState<CleanupResult | null>(null);
  const [showUndoConfirm, setShowUndoConfirm] = useState(false);
  const [editingItem, setEditingItem] = useState<EditableRow | null>(null);
  const running = useRef(false);
  const lastApplySummaryRef = useRef(lastApplySummary);
  lastApplySummaryRef.current = lastApplySummary;

  const onApplyRename = useCallback(async () => {
    const { rows, displayRows, pageRows, selectedIds, serverId, settings } = latest.current;
    if (running.current) return;
    if (anyRedSelected(displayRows, selectedIds)) {
      void message(TEXT.redSelected);
      return;
    }
    console.log("[Preview] Proceed clicked", rows.length, displayRows.length, [...selectedIds]);
    const operations = buildApplyOperations(pageRows, selectedIds);
    if (operations.length === 0) {
      void message(TEXT.nothingSelected);
      return;
    }
    running.current = true;
    setBusy(true);
    try {
      if (!(await confirm(proceedQuestion(rowsSent(pageRows, selectedIds), selectedIds.size, operations.length)))) return;
      setApplyOperationCount(operations.length);
      setApplyInProgress(true);
      try {
        const result = await invoke("apply_video_renames", { request: { operations, server_id: serverId, _settings: settings } });
        setCleanupResult(null);
        setLastApplySummary({
          operationsApplied: result.operations_applied,
          operationsFailed: result.operations_failed,
          rollbackLogPath: result.rollback_log_path,
          operations,
        });
        if (!result.success) {
          console.error(
            "Failed to apply renames:",
            result.success,
            result.operations_applied,
            result.operations_failed,
            result.rollback_log_path,
            result.errors,
          );
          void message(failureReport("Applied", result));
        }
        // The files moved: the rows on view are out of date and must not be sent again.
        latest.current.clearSelection();
        latest.current.reload();
      } catch (error) {
        console.error("Failed to apply renames:", error);
        void message(TEXT.applyFailed + errorText(error));
      }
    } finally {
      setApplyInProgress(false);
      setBusy(false);
      running.current = false;
    }
  }, []);

  const onRemoveEmptyFolders = useCallback(async () => {
    const summary = lastApplySummaryRef.current;
    if (!summary) return;
    setCleanupInProgress(true);
    setCleanupResult(null);
    const paths = cleanupPaths(summary.operations);
    try {
      if (paths.length === 0) {
        setCleanupResult(NO_RENAME_CLEANUP);
        return;
      }
      const answer = await invoke("cleanup_empty_folders", {
        request: { server_id: latest.current.serverId, original_paths: paths },
      });
      setCleanupResult(cleanupResultOf(answer));
    } catch (error) {
      console.error("Failed to remove empty folders:", error);
      setCleanupResult({ removed_directories: [], errors: [errorText(error)] });
    } finally {
      setCleanupInProgress(false);
    }
  }, []);
  const onCloseApplySummary = useCallback(() => {
    setLastApplySummary(null);
    setCleanupResult(null);
  }, []);

  const onUndoLastRename = useCallback(() => setShowUndoConfirm(true), []);
  const onUndoCancel = useCallback(() => setShowUndoConfirm(false), []);
  const onUndoConfirm = useCallback(async () => {
    setShowUndoConfirm(false);
    setBusy(true);
    try {
      const result = await invoke("undo_last_rename");
      const text = undoSuccessText(result);
      if (text !== null) {
        void message(text);
        if (result.operations_applied > 0) latest.current.reload();
      } else {
        console.error("Failed to undo renames:", result.operations_applied, result.operations_failed, result.errors);
        void message(failureReport("Undid", result));
      }
    } catch (error) {
      console.error("Failed to undo renames:", error);
      void message(TEXT.undoFailed + errorText(error));
    } finally {
      setBusy(false);
    }
  }, []);

  const onExportPreviewSnapshot = useCallback(async () => {
    const { settings, displayRows, snapshot } = latest.current;
    try {
      const path = await invoke("export_preview_snapshot", {
        snapshot: buildPreviewSnapshot({ ...snapshot(), settings, displayRows: displayRows as SnapshotInput["displayRows"] }),
      });
      void message(snapshotSavedText(path));
    } catch (error) {
      void message(TEXT.snapshotFailed + errorText(error));
    }
  }, []);

  const onSaveMetadata = useCallback((row: EditableRow, values: Record<string, string>) => {
    const fix = manualFixFromFields(row, values);
    setEditingItem(null);
    if (!fix) return;
    const { settings, updateSettings, reload } = latest.current;
    updateSettings(upsertManualFix(settings, fix));
    reload();
  }, []);

  return {
    busy,
    applyInProgress,
    applyOperationCount,
    lastApplySummary,
    cleanupInProgress,
    cleanupResult,
    showUndoConfirm,
    editingItem,
    onApplyRename,
    onRemoveEmptyFolders,
    onCloseApplySummary,
    onUndoLastRename,
    onUndoCancel,
    onUndoConfirm,
    onExportPreviewSnapshot,
    onSetEditingItem: setEditingItem,
    onSaveMetadata,
  };
}
