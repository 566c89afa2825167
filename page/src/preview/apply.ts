// The apply step's rules, kept apart from the screen: which rows a run sends and in what order,
// and how the answers of apply, clean-up and undo read to the user.
import type { CleanupResult, RenameOperation, RenameResult } from "../base/bridge";
import type { PreviewItem, ProposalRow } from "../naming/proposal";

/** What the apply step reads of a row. */
export type ApplicableRow = Pick<ProposalRow, "id" | "filePath" | "proposed" | "status" | "flags" | "subtitleOperations" | "parts"> & {
  metadata?: PreviewItem | null;
};

export const TEXT = {
  redSelected: "Cannot proceed while any selected items are red. Use “Skip Reds” or fix blocking issues first.",
  nothingSelected: "No items are selected to rename. Toggle at least one row on this page and try again.",
  applyFailed: "Failed to apply renames: ",
  undoFailed: "Failed to undo renames: ",
  undoNothing: "The last run changed no files; nothing was undone.",
  noRenameOperations: "No rename operations available to derive directories from.",
  moreCleanupErrors: "• …and more errors (see logs)",
  snapshotFailed: "Failed to export preview snapshot: ",
  undoQuestion: "This will undo the last rename operation. This action cannot be undone. Continue?",
} as const;

/** A row that must never be sent: red, whatever made it so (a shared target among them). */
export const isBlocked = (row: Pick<ProposalRow, "status">) => row.status === "error";

/** Some selected row among those on display (all pages) is red. */
export function anyRedSelected(displayRows: readonly Pick<ProposalRow, "id" | "status">[], selected: ReadonlySet<string>): boolean {
  return displayRows.some((row) => isBlocked(row) && selected.has(row.id));
}

/**
 * The operations of one run: the selected rows of the page on view, in page order, each video
 * operation (one per part of a movie in several parts) followed by its subtitle operations. A subtitle's id counts every operation before
 * it; a "convert" keeps a backup beside the original. Red rows are never part of a run.
 */
export function buildApplyOperations(pageRows: readonly ApplicableRow[], selected: ReadonlySet<string>): RenameOperation[] {
  const operations: RenameOperation[] = [];
  for (const row of pageRows) {
    if (!selected.has(row.id) || isBlocked(row)) continue;
    // A movie in several parts moves whole: one operation per part, each named for its number.
    const videos = row.parts && row.parts.length > 0 ? row.parts : null;
    for (const video of videos ?? [{ filePath: row.filePath, proposed: row.proposed, part: 0 }]) {
      operations.push({
        operation_type: "rename",
        original_path: video.filePath,
        new_path: video.proposed,
        backup_path: null,
        operation_id: videos ? `video_${row.id}_pt${video.part}` : `video_${row.id}`,
      });
    }
    for (const subtitle of row.subtitleOperations ?? []) {
      const type = subtitle.operationType as RenameOperation["operation_type"];
      operations.push({
        operation_type: type,
        original_path: subtitle.originalPath,
        new_path: subtitle.proposedPath,
        backup_path: type === "convert" ? `${subtitle.originalPath}.backup` : null,
        operation_id: `subtitle_${row.id}_${operations.length}`,
      });
    }
  }
  return operations;
}

/** How many selected rows one run sends, out of all selected ones. */
export function proceedQuestion(sentRows: number, selectedRows: number, operations: number): string {
  return (
    `Rename ${sentRows} of ${selectedRows} selected rows, on this page?\n\n` +
    `${operations} filesystem operations (videos and subtitles) will run. A rollback log is kept, and “↶ Undo” reverts the run.`
  );
}

/** The rows a run sends: selected on this page and not red. */
export function rowsSent(pageRows: readonly ApplicableRow[], selected: ReadonlySet<string>): number {
  return pageRows.filter((row) => selected.has(row.id) && !isBlocked(row)).length;
}

/** The message of a run that partly failed ("Applied") or an undo that partly failed ("Undid"). */
export function failureReport(verb: "Applied" | "Undid", result: RenameResult): string {
  const lines = [
    `${verb} ${result.operations_applied} operations, but ${result.operations_failed} failed.`,
    "",
    `Rollback log saved to: ${result.rollback_log_path}`,
  ];
  const errors = result.errors ?? [];
  if (errors.length > 0) {
    lines.push("", "Error details:", ...errors.slice(0, 5));
    if (errors.length > 5) lines.push(`... and ${errors.length - 5} more errors`);
  }
  lines.push("", "Check console (F12) for complete error details.");
  return lines.join("\n");
}

/** The answer of an undo as the user reads it, or null when it failed and the report is due. */
export function undoSuccessText(result: RenameResult): string | null {
  if (result.operations_applied === 0 && result.operations_failed === 0) return TEXT.undoNothing;
  if (!result.success) return null;
  return `Successfully undid ${result.operations_applied} operations.`;
}

/**
 * The files a clean-up starts from: the original path of each "rename" of the last run (the
 * folders they left may now be empty).
 */
export function cleanupPaths(operations: readonly RenameOperation[]): string[] {
  return operations.filter((op) => op.operation_type === "rename").map((op) => op.original_path);
}

/** Without a rename in the run there is nothing to start from: the clean-up's answer, given here. */
export const NO_RENAME_CLEANUP: CleanupResult = { removed_directories: [], errors: [TEXT.noRenameOperations] };

/** At most three error lines, then a line saying more are in the logs. */
export function cleanupErrorLines(errors: readonly string[]): string[] {
  const lines = errors.slice(0, 3).map((error) => `• ${error}`);
  if (errors.length > 3) lines.push(TEXT.moreCleanupErrors);
  return lines;
}

/** A clean-up answer with both lists present. */
export function cleanupResultOf(answer: Partial<CleanupResult> | null | undefined): CleanupResult {
  return {
    removed_directories: Array.isArray(answer?.removed_directories) ? answer.removed_directories : [],
    errors: Array.isArray(answer?.errors) ? answer.errors : [],
  };
}

/** "Processing N filesystem operations (videos and subtitles)." */
export function processingText(count: number): string {
  return count > 0
    ? `Processing ${count} filesystem operations (videos and subtitles).`
    : "Processing filesystem operations (videos and subtitles).";
}

export const snapshotSavedText = (path: string) => `Preview snapshot saved.\n\nPath: ${path}`;
