// The grid's pure rules: paging, selection gestures, column widths and where the hover card sits.
import type { PreviewItem, ProposalRow } from "../naming/proposal";

export const PAGE_SIZES = [10, 25, 50, 100] as const;
export const MIN_COLUMN = 160;
/** The select column (60), the actions column (120) and three gaps of 8. */
export const FIXED_TRACKS = 204;

/** The pages of a list and the rows of one page, as the show list counts them. */
export { pageCountOf as totalPagesOf, pageOf as pageRowsOf } from "../screens/showList";

export function pageAllSelected(pageRows: readonly Pick<ProposalRow, "id">[], selected: ReadonlySet<string>): boolean {
  return pageRows.length > 0 && pageRows.every((row) => selected.has(row.id));
}

/** The page box: clears the page when all of it is selected, else selects all of it. */
export function togglePageSelection(
  pageRows: readonly Pick<ProposalRow, "id">[],
  selected: ReadonlySet<string>,
): Set<string> {
  const next = new Set(selected);
  if (pageAllSelected(pageRows, selected)) pageRows.forEach((row) => next.delete(row.id));
  else pageRows.forEach((row) => next.add(row.id));
  return next;
}

export function toggleRow(selected: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(selected);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

/** "Skip Reds": exactly the rows the local filter leaves (all pages, no server hits) that are not red. */
export function skipRedsSelection(filteredRows: readonly Pick<ProposalRow, "id" | "status">[]): Set<string> {
  return new Set(filteredRows.filter((row) => row.status !== "error").map((row) => row.id));
}

export interface ColumnWidths {
  current: number;
  proposed: number;
}

/** The width the two path columns share inside a grid frame of the given inner width. */
export const availableWidth = (frameWidth: number) => Math.max(0, frameWidth - FIXED_TRACKS);

export function initialWidths(frameWidth: number): ColumnWidths {
  const half = Math.max(240, Math.floor(availableWidth(frameWidth) / 2));
  return { current: half, proposed: half };
}

/** A drag changes only its own column, within 160 and what leaves 160 for the other. */
export function draggedWidth(startWidth: number, movedBy: number, frameWidth: number): number {
  const upper = Math.max(MIN_COLUMN, availableWidth(frameWidth) - MIN_COLUMN);
  return Math.min(upper, Math.max(MIN_COLUMN, startWidth + movedBy));
}

/** On a window resize both columns keep their share of the new width. */
export function resizedWidths(widths: ColumnWidths, frameWidth: number): ColumnWidths {
  const available = availableWidth(frameWidth);
  const sum = widths.current + widths.proposed;
  if (available <= 0 || sum <= 0) return widths;
  const current = Math.max(MIN_COLUMN, Math.floor((widths.current * available) / sum));
  return { current, proposed: Math.max(MIN_COLUMN, available - current) };
}

export const gridTemplateOf = (widths: ColumnWidths) => `60px ${widths.current}px ${widths.proposed}px 120px 0px`;

/** The card's height estimate by type, for choosing above or below. */
const CARD_HEIGHT: Record<string, number> = { movie: 280, episode: 240, music: 280 };

/** Below the anchor when the window has room for the card there, else above it. */
export function cardOpensBelow(type: string, anchorY: number, windowHeight: number): boolean {
  return windowHeight - anchorY - 20 >= (CARD_HEIGHT[type] ?? 280);
}

/** A summary of up to 150 characters whole; a longer one cut there with "...". */
export function cardSummary(summary: string): string {
  return summary.length > 150 ? `${summary.slice(0, 150)}...` : summary;
}

/** "S01E02" when both numbers are present and not 0. */
export function episodeCode(season: number | undefined, index: number | undefined): string | null {
  if (!season || !index) return null;
  return `S${String(season).padStart(2, "0")}E${String(index).padStart(2, "0")}`;
}

/** The image path the card asks the server for; only a server path ("/…") is ever asked. */
export function posterPathOf(item: Pick<PreviewItem, "ratingKey"> & { thumb?: string }): string | null {
  const path = item.thumb ? item.thumb : item.ratingKey ? `/library/metadata/${item.ratingKey}/thumb/0` : null;
  return path !== null && path.startsWith("/") ? path : null;
}

export const isJpegDataUrl = (answer: unknown): answer is string =>
  typeof answer === "string" && answer.startsWith("data:image/jpeg;base64,");
