import { describe, expect, test } from "vitest";
import type { RenameOperation, RenameResult } from "../base/bridge";
import {
  anyRedSelected,
  buildApplyOperations,
  cleanupErrorLines,
  cleanupPaths,
  failureReport,
  undoSuccessText,
  type ApplicableRow,
} from "./apply";

const row = (id: string, extra: Partial<ApplicableRow> = {}): ApplicableRow => ({
  id,
  filePath: `/data/Movies/${id}.mkv`,
  proposed: `Film ${id}/Film ${id}.mkv`,
  status: "good",
  flags: [],
  ...extra,
});

const subtitle = (name: string, operationType = "rename") => ({
  originalPath: `/mnt/movies/${name}`,
  proposedPath: `Film/${name}`,
  operationType,
});

describe("the operations of a run", () => {
  test("each video is followed by its subtitles, whose ids count every operation before them", () => {
    const rows = [
      row("10"),
      row("11", { subtitleOperations: [subtitle("a.en.srt"), subtitle("a.de.srt", "convert")] }),
      row("12"),
    ];
    const ops = buildApplyOperations(rows, new Set(["11", "12"]));
    expect(ops.map((op) => op.operation_id)).toEqual(["video_11", "subtitle_11_1", "subtitle_11_2", "video_12"]);
    expect(ops[0]).toEqual({
      operation_type: "rename",
      original_path: "/data/Movies/11.mkv",
      new_path: "Film 11/Film 11.mkv",
      backup_path: null,
      operation_id: "video_11",
    });
    expect(ops.map((op) => op.backup_path)).toEqual([null, null, "/mnt/movies/a.de.srt.backup", null]);
    expect(ops[2].operation_type).toBe("convert");
  });

  test("a movie in several parts sends every part, each with its number, then the subtitles", () => {
    const parts = [1, 2].map((part) => ({
      part,
      filePath: `/data/Movies/Film.part${part}.mkv`,
      plexPath: `/data/Movies/Film.part${part}.mkv`,
      proposed: `Film/Film - pt${part}.mkv`,
    }));
    const ops = buildApplyOperations([row("7", { parts, subtitleOperations: [subtitle("Film - pt2.en.srt")] })], new Set(["7"]));
    expect(ops.map((op) => [op.operation_id, op.original_path, op.new_path])).toEqual([
      ["video_7_pt1", "/data/Movies/Film.part1.mkv", "Film/Film - pt1.mkv"],
      ["video_7_pt2", "/data/Movies/Film.part2.mkv", "Film/Film - pt2.mkv"],
      ["subtitle_7_2", "/mnt/movies/Film - pt2.en.srt", "Film/Film - pt2.en.srt"],
    ]);
    expect(cleanupPaths(ops)).toEqual(["/data/Movies/Film.part1.mkv", "/data/Movies/Film.part2.mkv", "/mnt/movies/Film - pt2.en.srt"]);
  });

  test("only selected rows of the given page go, in page order; red rows never go", () => {
    const rows = [row("3"), row("1"), row("2", { status: "error", flags: ["duplicate-target"] })];
    const ops = buildApplyOperations(rows, new Set(["1", "2", "3", "99"]));
    expect(ops.map((op) => op.operation_id)).toEqual(["video_3", "video_1"]);
    expect(buildApplyOperations(rows, new Set())).toEqual([]);
  });

  test("a red row selected anywhere on display blocks; an unmatched one does not", () => {
    const display = [row("1"), row("2", { status: "error" }), row("3", { status: "unmatched" })];
    expect(anyRedSelected(display, new Set(["1", "2"]))).toBe(true);
    expect(anyRedSelected(display, new Set(["1", "3"]))).toBe(false);
  });
});

const result = (extra: Partial<RenameResult>): RenameResult => ({
  success: false,
  operations_applied: 2,
  operations_failed: 8,
  rollback_log_path: "/logs/rollback_1.json",
  errors: [],
  ...extra,
});

describe("the failure report", () => {
  test("eight errors: five shown, the rest counted", () => {
    const errors = Array.from({ length: 8 }, (_, i) => `Failed to rename e${i + 1}: No such file or directory (os error 2)`);
    expect(failureReport("Applied", result({ errors })).split("\n")).toEqual([
      "Applied 2 operations, but 8 failed.",
      "",
      "Rollback log saved to: /logs/rollback_1.json",
      "",
      "Error details:",
      ...errors.slice(0, 5),
      "... and 3 more errors",
      "",
      "Check console (F12) for complete error details.",
    ]);
  });

  test("without error texts there is no details block; five errors need no count", () => {
    expect(failureReport("Undid", result({ operations_applied: 0, operations_failed: 1 }))).toBe(
      "Undid 0 operations, but 1 failed.\n\nRollback log saved to: /logs/rollback_1.json\n\nCheck console (F12) for complete error details.",
    );
    const five = failureReport("Applied", result({ errors: ["a", "b", "c", "d", "e"] }));
    expect(five).toContain("\ne\n\nCheck console");
    expect(five).not.toContain("more errors");
  });

  test("undo texts", () => {
    expect(undoSuccessText(result({ success: true, operations_applied: 4, operations_failed: 0 }))).toBe(
      "Successfully undid 4 operations.",
    );
    expect(undoSuccessText(result({ success: true, operations_applied: 0, operations_failed: 0 }))).toBe(
      "The last run changed no files; nothing was undone.",
    );
    expect(undoSuccessText(result({ success: false }))).toBeNull();
  });
});

describe("clean-up", () => {
  test("starts from the original paths of rename operations only", () => {
    const op = (operation_type: RenameOperation["operation_type"], original_path: string): RenameOperation => ({
      operation_type,
      original_path,
      new_path: "x",
      backup_path: null,
      operation_id: "video_1",
    });
    expect(cleanupPaths([op("rename", "/data/a.mkv"), op("convert", "/mnt/a.srt"), op("move", "/mnt/b"), op("rename", "/mnt/a.en.srt")])).toEqual([
      "/data/a.mkv",
      "/mnt/a.en.srt",
    ]);
  });

  test("three error lines at most, then a pointer to the logs", () => {
    expect(cleanupErrorLines(["a", "b", "c"])).toEqual(["• a", "• b", "• c"]);
    expect(cleanupErrorLines(["a", "b", "c", "d"])).toEqual(["• a", "• b", "• c", "• …and more errors (see logs)"]);
    expect(cleanupErrorLines([])).toEqual([]);
  });
});
