import { describe, expect, test } from "vitest";
import {
  cardOpensBelow,
  cardSummary,
  draggedWidth,
  episodeCode,
  initialWidths,
  pageRowsOf,
  posterPathOf,
  resizedWidths,
  skipRedsSelection,
  togglePageSelection,
  totalPagesOf,
} from "./grid";

describe("paging and selection", () => {
  test("pages", () => {
    expect(totalPagesOf(26, 25)).toBe(2);
    expect(totalPagesOf(0, 25)).toBe(1);
    expect(pageRowsOf([1, 2, 3, 4, 5], 2, 2)).toEqual([3, 4]);
    expect(pageRowsOf([1, 2, 3, 4, 5], 3, 2)).toEqual([5]);
  });

  test("the page box selects the page, or clears it when all of it is selected", () => {
    const page = [{ id: "a" }, { id: "b" }];
    expect([...togglePageSelection(page, new Set(["a", "z"]))].sort()).toEqual(["a", "b", "z"]);
    expect([...togglePageSelection(page, new Set(["a", "b", "z"]))]).toEqual(["z"]);
  });

  test("Skip Reds keeps exactly the rows given that are not red", () => {
    const rows = [
      { id: "1", status: "good" },
      { id: "2", status: "error" },
      { id: "3", status: "unmatched" },
      { id: "4", status: "warning" },
    ] as const;
    expect([...skipRedsSelection(rows)]).toEqual(["1", "3", "4"]);
  });
});

describe("column widths", () => {
  test("start at half the room each, at least 240", () => {
    expect(initialWidths(1204)).toEqual({ current: 500, proposed: 500 });
    expect(initialWidths(1205)).toEqual({ current: 500, proposed: 500 });
    expect(initialWidths(300)).toEqual({ current: 240, proposed: 240 });
  });

  test.each([
    // frame, start, moved, width
    [1204, 500, 100, 600],
    [1204, 500, -1000, 160],
    [1204, 500, 1000, 840],
    [523, 240, 300, 160],
    [523, 240, -300, 160],
    [100, 240, 50, 160],
  ])("a drag in a frame of %i from %i by %i leaves %i", (frame, start, moved, width) => {
    expect(draggedWidth(start, moved, frame)).toBe(width);
  });

  test("a resize keeps each column's share; neither goes below 160", () => {
    expect(resizedWidths({ current: 300, proposed: 700 }, 704)).toEqual({ current: 160, proposed: 340 });
    expect(resizedWidths({ current: 600, proposed: 400 }, 2204)).toEqual({ current: 1200, proposed: 800 });
    expect(resizedWidths({ current: 600, proposed: 400 }, 100)).toEqual({ current: 600, proposed: 400 });
  });
});

describe("the hover card", () => {
  test("opens below when the window has room for its type, else above", () => {
    expect(cardOpensBelow("movie", 500, 800)).toBe(true); // 280 of room
    expect(cardOpensBelow("movie", 501, 800)).toBe(false);
    expect(cardOpensBelow("episode", 540, 800)).toBe(true);
    expect(cardOpensBelow("episode", 541, 800)).toBe(false);
  });

  test("a summary of 150 characters is whole; 151 is cut with an ellipsis", () => {
    const text = "x".repeat(149) + "y";
    expect(cardSummary(text)).toBe(text);
    expect(cardSummary(text + "z")).toBe(text + "...");
  });

  test("an episode code needs both numbers, neither 0", () => {
    expect(episodeCode(1, 2)).toBe("S01E02");
    expect(episodeCode(0, 2)).toBeNull();
    expect(episodeCode(3, undefined)).toBeNull();
    expect(episodeCode(12, 104)).toBe("S12E104");
  });

  test("only a server path is asked for a poster", () => {
    expect(posterPathOf({ ratingKey: "5", thumb: "/library/metadata/5/thumb/9" })).toBe("/library/metadata/5/thumb/9");
    expect(posterPathOf({ ratingKey: "5" })).toBe("/library/metadata/5/thumb/0");
    expect(posterPathOf({ ratingKey: "5", thumb: "posters/5.jpg" })).toBeNull();
    expect(posterPathOf({ ratingKey: "" })).toBeNull();
  });
});
