// Which rows the grid lists: the text filter, the status filter, the season filter of a show,
// and the server's hits after them.
import type { ProposalStatus } from "../naming/checks";
import { relativeToLibraryRoot } from "../naming/paths";
import { withDuplicateTargetsMarked } from "../naming/proposal";
import type { PreviewRow } from "./rows";

export type StatusFilter = "all" | ProposalStatus;
/** A season number, every season ("all"), or none chosen yet. */
export type SeasonChoice = number | "all" | null;

/** The distinct seasons of the episode rows, ascending; rows without a season do not count. */
export function availableSeasonsOf(rows: readonly PreviewRow[]): number[] {
  const seasons = new Set<number>();
  for (const row of rows) {
    const season = row.metadata.type === "episode" ? row.metadata.season : undefined;
    if (typeof season === "number") seasons.add(season);
  }
  return [...seasons].sort((a, b) => a - b);
}

/** The season in force: the one chosen, else the first the rows have; null when they have none. */
export function seasonInForce(chosen: SeasonChoice, available: readonly number[]): SeasonChoice {
  if (chosen !== null) return chosen;
  return available.length > 0 ? available[0] : null;
}

export interface LocalFilter {
  /** The settled search text as typed (not trimmed). */
  text: string;
  status: StatusFilter;
  libraryType: string;
  roots: readonly string[];
  /** The season in force (`seasonInForce`). */
  season: SeasonChoice;
}

/** The loaded rows the filters leave, in row order. */
export function filterRows(rows: readonly PreviewRow[], filter: LocalFilter): PreviewRow[] {
  let kept = [...rows];
  if (filter.text.trim() !== "") {
    const wanted = filter.text.toLowerCase();
    kept = kept.filter(
      (row) =>
        relativeToLibraryRoot(row.filePath, filter.roots).toLowerCase().includes(wanted) ||
        row.proposed.toLowerCase().includes(wanted) ||
        row.filePath.toLowerCase().includes(wanted),
    );
  }
  if (filter.status !== "all") kept = kept.filter((row) => row.status === filter.status);
  if (filter.libraryType === "show" && filter.season !== "all" && filter.season !== null) {
    kept = kept.filter((row) => row.metadata.type !== "episode" || row.metadata.season === filter.season);
  }
  return kept;
}

export interface RowsOnDisplay {
  /** The filtered rows, red copies in place of those that share a target with a hit. */
  filtered: PreviewRow[];
  /** The hits listed after them. */
  hits: PreviewRow[];
}

/**
 * What the grid lists: the filtered rows, then, while the hits belong to the settled text, the
 * hits that are not loaded rows already (one file never gets two operations). A hit aimed at a
 * path that a loaded row (shown or not), its subtitles or another hit aim at is red, and so is
 * that row while the hit is listed: one run could otherwise send two files onto one name.
 */
export function rowsOnDisplayOf(
  filtered: readonly PreviewRow[],
  rows: readonly PreviewRow[],
  hits: readonly PreviewRow[],
  settledText: string,
  hitsText: string | null,
): RowsOnDisplay {
  const text = settledText.trim();
  const loaded = new Set(rows.map((row) => row.id));
  const listed = text === "" || hitsText !== text ? [] : hits.filter((hit) => !loaded.has(hit.id));
  if (listed.length === 0) return { filtered: [...filtered], hits: [] };
  const checked = withDuplicateTargetsMarked([...rows, ...listed]);
  const checkedRow = new Map(rows.map((row, at) => [row, checked[at]]));
  return { filtered: filtered.map((row) => checkedRow.get(row) ?? row), hits: checked.slice(rows.length) };
}
