// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { RenameResult } from "../base/bridge";
import { installFakeBridge, type Answer } from "../test/fakeBridge";
import { settingsWith } from "../test/settings";
import { failureReport, type ApplicableRow } from "./apply";
import { usePreviewActions, type ActionInputs } from "./usePreviewActions";

const row = (id: string, extra: Partial<ApplicableRow> = {}): ApplicableRow => ({
  id,
  filePath: `/data/movies/${id}.mkv`,
  proposed: `${id}/${id}.mkv`,
  status: "good",
  flags: [],
  ...extra,
});

function setUp(answers: Record<string, Answer>, overrides: Partial<ActionInputs> = {}, confirmed = true) {
  const fake = installFakeBridge(answers, { confirm: async () => confirmed });
  const inputs: ActionInputs = {
    serverId: "m-1",
    settings: settingsWith(),
    updateSettings: vi.fn(),
    rows: [row("1"), row("2")],
    displayRows: [row("1"), row("2")],
    pageRows: [row("1"), row("2")],
    selectedIds: new Set(["1"]),
    clearSelection: vi.fn(),
    reload: vi.fn(),
    snapshot: () => ({
      server: { name: "Den", address: "http://127.0.0.1:32400" },
      library: { key: "1", title: "Films", type: "movie" },
      currentShow: null,
      page: 1,
      pageSize: 25,
      statusFilter: "all",
      searchQuery: "",
      selectedSeason: null,
      availableSeasons: [],
    }),
    ...overrides,
  };
  const hook = renderHook(() => usePreviewActions(inputs));
  return { fake, inputs, hook };
}

const answered = (result: Partial<RenameResult>): RenameResult => ({
  success: true,
  operations_applied: 1,
  operations_failed: 0,
  rollback_log_path: "/logs/rollback_1.json",
  errors: [],
  ...result,
});

describe("Proceed", () => {
  it.each([
    ["a selected red row anywhere on display", { displayRows: [row("1"), row("9", { status: "error" })], selectedIds: new Set(["1", "9"]) },
      "Cannot proceed while any selected items are red. Use “Skip Reds” or fix blocking issues first."],
    ["nothing selected on this page", { selectedIds: new Set(["7"]) },
      "No items are selected to rename. Toggle at least one row on this page and try again."],
  ])("%s: refused with its text, nothing asked or sent", async (_, overrides, text) => {
    const { fake, hook } = setUp({}, overrides as Partial<ActionInputs>);
    await act(() => hook.result.current.onApplyRename());
    expect(fake.messages).toEqual([text]);
    expect(fake.callsOf("apply_video_renames")).toEqual([]);
  });

  it("asks first; a cancelled question sends nothing", async () => {
    const { fake, hook, inputs } = setUp({}, {}, false);
    await act(() => hook.result.current.onApplyRename());
    expect(fake.callsOf("apply_video_renames")).toEqual([]);
    expect(inputs.reload).not.toHaveBeenCalled();
  });

  it("a partial run: the report with eight errors, the summary, and page one again with nothing selected", async () => {
    const errors = Array.from({ length: 8 }, (_, i) => `Failed to move ${i}`);
    const answer = answered({ success: false, operations_applied: 2, operations_failed: 8, errors });
    const { fake, hook, inputs } = setUp({ apply_video_renames: answer });
    await act(() => hook.result.current.onApplyRename());
    const [request] = fake.callsOf("apply_video_renames");
    expect(request).toEqual({
      request: {
        operations: [{ operation_type: "rename", original_path: "/data/movies/1.mkv", new_path: "1/1.mkv", backup_path: null, operation_id: "video_1" }],
        server_id: "m-1",
        _settings: inputs.settings,
      },
    });
    // The report's lines are the failure report's own (tested with it).
    expect(fake.messages).toEqual([failureReport("Applied", answer)]);
    expect(hook.result.current.lastApplySummary).toMatchObject({ operationsApplied: 2, operationsFailed: 8 });
    expect(inputs.clearSelection).toHaveBeenCalled();
    expect(inputs.reload).toHaveBeenCalledTimes(1);
    expect(hook.result.current.applyInProgress).toBe(false);
  });

  it("a thrown apply: its text, no summary, no reload", async () => {
    const { fake, hook, inputs } = setUp({
      apply_video_renames: () => {
        throw "Path resolution failed for /data/movies/1.mkv";
      },
    });
    await act(() => hook.result.current.onApplyRename());
    expect(fake.messages).toEqual(["Failed to apply renames: Path resolution failed for /data/movies/1.mkv"]);
    expect(hook.result.current.lastApplySummary).toBeNull();
    expect(inputs.reload).not.toHaveBeenCalled();
  });
});

describe("clean-up", () => {
  async function applied(answers: Record<string, Answer>, pageRows: ApplicableRow[]) {
    const setup = setUp({ apply_video_renames: answered({}), ...answers }, { pageRows, selectedIds: new Set(pageRows.map((r) => r.id)) });
    await act(() => setup.hook.result.current.onApplyRename());
    await act(() => setup.hook.result.current.onRemoveEmptyFolders());
    return setup;
  }

  it("sends the original paths of the run's rename operations only", async () => {
    const subtitles = [
      { originalPath: "/mnt/movies/1.en.srt", proposedPath: "1/1.en.srt", operationType: "rename" },
      { originalPath: "/mnt/movies/1.de.srt", proposedPath: "1/1.de.srt", operationType: "convert" },
    ];
    const { fake, hook } = await applied({ cleanup_empty_folders: { removed_directories: ["/mnt/movies/old"] } }, [row("1", { subtitleOperations: subtitles })]);
    expect(fake.callsOf("cleanup_empty_folders")).toEqual([
      { request: { server_id: "m-1", original_paths: ["/data/movies/1.mkv", "/mnt/movies/1.en.srt"] } },
    ]);
    expect(hook.result.current.cleanupResult).toEqual({ removed_directories: ["/mnt/movies/old"], errors: [] });
  });

  it("a run without a rename: the text, and no call", async () => {
    const setup = setUp({ apply_video_renames: answered({}), cleanup_empty_folders: { removed_directories: [] } });
    await act(() => setup.hook.result.current.onApplyRename());
    // Only subtitle conversions left in the summary (a run the toolbar cannot make today).
    const summary = setup.hook.result.current.lastApplySummary!;
    summary.operations = summary.operations.map((op) => ({ ...op, operation_type: "convert" as const }));
    await act(() => setup.hook.result.current.onRemoveEmptyFolders());
    expect(setup.hook.result.current.cleanupResult).toEqual({
      removed_directories: [],
      errors: ["No rename operations available to derive directories from."],
    });
    expect(setup.fake.callsOf("cleanup_empty_folders")).toEqual([]);
  });

  it("a failed clean-up keeps its text as the one error", async () => {
    const { hook } = await applied({ cleanup_empty_folders: () => Promise.reject("No mappings for server m-1") }, [row("1")]);
    expect(hook.result.current.cleanupResult).toEqual({ removed_directories: [], errors: ["No mappings for server m-1"] });
    expect(hook.result.current.cleanupInProgress).toBe(false);
  });
});

describe("undo", () => {
  it.each([
    [answered({ operations_applied: 4 }), "Successfully undid 4 operations.", 1],
    [answered({ operations_applied: 0 }), "The last run changed no files; nothing was undone.", 0],
    [answered({ success: false, operations_applied: 1, operations_failed: 1, errors: ["Failed to rename x"] }),
      "Undid 1 operations, but 1 failed.\n\nRollback log saved to: /logs/rollback_1.json\n\nError details:\nFailed to rename x\n\nCheck console (F12) for complete error details.", 0],
  ])("answer %#: its text, reloads %i time(s)", async (answer, text, reloads) => {
    const { fake, hook, inputs } = setUp({ undo_last_rename: answer });
    act(() => hook.result.current.onUndoLastRename());
    expect(hook.result.current.showUndoConfirm).toBe(true);
    await act(() => hook.result.current.onUndoConfirm());
    expect(hook.result.current.showUndoConfirm).toBe(false);
    expect(fake.messages).toEqual([text]);
    expect(inputs.reload).toHaveBeenCalledTimes(reloads);
  });

  it("no rollback log: the native text after the prefix", async () => {
    const { fake, hook } = setUp({ undo_last_rename: () => Promise.reject("No rollback logs found") });
    await act(() => hook.result.current.onUndoConfirm());
    expect(fake.messages).toEqual(["Failed to undo renames: No rollback logs found"]);
  });
});

describe("snapshot and manual fix", () => {
  it("the snapshot's path in three lines; a failure with its prefix", async () => {
    const { fake, hook } = setUp({ export_preview_snapshot: "/logs/preview_snapshot_1.json" });
    await act(() => hook.result.current.onExportPreviewSnapshot());
    expect(fake.messages).toEqual(["Preview snapshot saved.\n\nPath: /logs/preview_snapshot_1.json"]);
    const sent = fake.callsOf("export_preview_snapshot")[0]!.snapshot as Record<string, unknown>;
    expect(JSON.stringify(sent)).not.toMatch(/token/i);

    const failing = setUp({ export_preview_snapshot: () => Promise.reject("disk full") });
    await act(() => failing.hook.result.current.onExportPreviewSnapshot());
    expect(failing.fake.messages).toEqual(["Failed to export preview snapshot: disk full"]);
  });

  it("a save with values stores the fix and reloads; with none it stores nothing", async () => {
    const movie = { id: "1", kind: "movie" as const, metadata: { type: "movie" as const, ratingKey: "1", title: "Film", file: "/f.mkv", year: 2001 } };
    const { hook, inputs } = setUp({});
    act(() => hook.result.current.onSaveMetadata(movie, { "edit-title": "", "edit-year": "", "edit-edition": "" }));
    expect(inputs.updateSettings).not.toHaveBeenCalled();
    act(() => hook.result.current.onSaveMetadata(movie, { "edit-title": "Film", "edit-year": "2002", "edit-edition": "" }));
    const stored = vi.mocked(inputs.updateSettings).mock.calls[0][0];
    expect(stored.manualFixes).toEqual([{ ratingKey: "1", mediaType: "movie", overrides: { title: "Film", year: 2002 }, createdAt: expect.any(Number) }]);
    expect(inputs.reload).toHaveBeenCalledTimes(1);
  });
});
