// The apply step's layers: the overlay while a run works, the rename summary with the clean-up
// offer, and the undo confirmation.
import type { CleanupResult, RenameOperation } from "../base/bridge";
import { WarningIcon } from "../kit/icons";
import { cleanupErrorLines, processingText, TEXT } from "./apply";

export interface ApplySummary {
  operationsApplied: number;
  operationsFailed: number;
  rollbackLogPath: string;
  operations: RenameOperation[];
}

const button =
  "rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 text-sm text-neutral-100 transition-colors hover:border-cyan-500 disabled:cursor-not-allowed disabled:opacity-50";
const primaryButton =
  "rounded-md border border-cyan-500 bg-cyan-500 px-3 py-1.5 text-sm font-medium text-neutral-900 transition-colors hover:bg-cyan-400 disabled:cursor-not-allowed disabled:opacity-50";
const panel = "w-full rounded-lg border border-neutral-700 bg-neutral-900 p-6 text-neutral-100 shadow-2xl";

export function ApplyOverlay({ count }: { count: number }) {
  return (
    <div className="fixed inset-0 z-[70] flex items-center justify-center bg-black/60" role="dialog" aria-modal="true" aria-labelledby="apply-heading">
      <div className={`${panel} max-w-md space-y-3`}>
        <h2 id="apply-heading" className="text-lg font-semibold">
          Applying renames…
        </h2>
        <p className="text-sm text-neutral-300">{processingText(count)}</p>
        <div className="h-2 w-full overflow-hidden rounded-full bg-neutral-700" role="progressbar" aria-label="Applying renames">
          <div className="h-full w-1/3 animate-pulse rounded-full bg-cyan-500" />
        </div>
        <p className="text-xs text-neutral-400">This may take a moment. Please keep Kestrova open until it completes.</p>
      </div>
    </div>
  );
}

export function RenameSummaryModal({
  summary,
  cleanupInProgress,
  cleanupResult,
  onRemoveEmptyFolders,
  onClose,
}: {
  summary: ApplySummary;
  cleanupInProgress: boolean;
  cleanupResult: CleanupResult | null;
  onRemoveEmptyFolders: () => void;
  onClose: () => void;
}) {
  return (
    <div className="fixed inset-0 z-[70] flex items-center justify-center bg-black/60" role="dialog" aria-modal="true" aria-labelledby="summary-heading">
      <div className={`${panel} max-w-lg space-y-3`}>
        <h2 id="summary-heading" className="text-lg font-semibold">
          Rename summary
        </h2>
        <p className="text-sm">Operations applied: {summary.operationsApplied}</p>
        <p className="text-sm">Operations failed: {summary.operationsFailed}</p>
        <p className="text-sm">
          Rollback log: <span className="break-all font-mono text-xs text-neutral-300">{summary.rollbackLogPath}</span>
        </p>
        <hr className="border-neutral-700" />
        <h3 className="font-semibold">Remove empty folders?</h3>
        <p className="text-sm text-neutral-300">
          You can clean up folders that became completely empty as a result of this rename batch. Only truly empty directories under the
          affected library paths will be removed.
        </p>
        {cleanupResult && (
          <div className="space-y-1 text-sm" data-testid="cleanup-result">
            <p>Removed folders: {cleanupResult.removed_directories.length}</p>
            {cleanupErrorLines(cleanupResult.errors).map((line, i) => (
              <p key={i} className="text-red-400">
                {line}
              </p>
            ))}
          </div>
        )}
        <div className="flex justify-end gap-2 pt-2">
          <button type="button" className={primaryButton} onClick={onRemoveEmptyFolders} disabled={cleanupInProgress}>
            {cleanupInProgress ? "Removing empty folders…" : "Remove empty folders"}
          </button>
          <button type="button" className={button} onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}

export function UndoConfirm({ onConfirm, onCancel }: { onConfirm: () => void; onCancel: () => void }) {
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/60" role="dialog" aria-modal="true" aria-labelledby="undo-heading">
      <div className={`${panel} max-w-md space-y-4`}>
        <div className="flex items-center gap-2">
          <WarningIcon className="h-6 w-6 text-amber-500" />
          <h2 id="undo-heading" className="text-lg font-semibold">
            Confirm Undo
          </h2>
        </div>
        <p className="text-sm text-neutral-300">{TEXT.undoQuestion}</p>
        <div className="flex justify-end gap-2">
          <button type="button" className={button} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className={primaryButton} onClick={onConfirm}>
            Undo Last Rename
          </button>
        </div>
      </div>
    </div>
  );
}
