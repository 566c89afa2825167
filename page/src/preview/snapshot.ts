// The preview snapshot: what the screen shows and the settings that made it, for diagnosis. It
// never holds the access token: only the named members below are copied.
import type { JsonValue, LibrarySection } from "../base/bridge";
import type { ProposalRow, PreviewItem } from "../naming/proposal";
import type { UiSettings } from "../base/settingsModel";
import type { SeasonChoice } from "./filter";

export interface SnapshotInput {
  server: { name: string; address: string };
  library: Pick<LibrarySection, "key" | "title" | "type">;
  currentShow: unknown;
  page: number;
  pageSize: number;
  statusFilter: string;
  searchQuery: string;
  selectedSeason: SeasonChoice | undefined;
  availableSeasons: readonly number[];
  settings: UiSettings;
  displayRows: readonly (Pick<ProposalRow, "id" | "kind" | "status" | "flags" | "filePath" | "proposed"> & {
    metadata?: PreviewItem | null;
  })[];
}

type Loose = Record<string, unknown>;

function metadataOf(item: PreviewItem | null | undefined) {
  if (!item) return null;
  const loose = item as unknown as Loose;
  return {
    type: item.type,
    ratingKey: item.ratingKey,
    title: loose.title ?? loose.track,
    showTitle: loose.showTitle,
    season: loose.season,
    index: loose.index,
  };
}

/** The snapshot as written, members in this order; absent members are left out. */
export function buildPreviewSnapshot(input: SnapshotInput): JsonValue {
  const { settings } = input;
  const snapshot = {
    server: { name: input.server.name, address: input.server.address },
    library: { key: input.library.key, title: input.library.title, type: input.library.type },
    currentShow: input.currentShow ?? null,
    page: input.page,
    pageSize: input.pageSize,
    statusFilter: input.statusFilter,
    searchQuery: input.searchQuery,
    selectedSeason: input.selectedSeason ?? null,
    availableSeasons: [...input.availableSeasons],
    settings: {
      general: {
        encoding: settings.general?.encoding,
        conflictHandling: settings.general?.conflictHandling,
        safety: settings.general?.safety,
      },
      templates: settings.templates,
      movies: settings.movies,
      tv: settings.tv,
      music: settings.music,
      misc: settings.misc,
    },
    preview: {
      total_rows: input.displayRows.length,
      rows: input.displayRows.map((row) => ({
        id: row.id,
        kind: row.kind,
        status: row.status,
        flags: row.flags,
        filePath: row.filePath,
        proposed: row.proposed,
        metadata: metadataOf(row.metadata),
      })),
    },
  };
  // Plain data only: absent members and anything that is not JSON are dropped on the way.
  return JSON.parse(JSON.stringify(snapshot)) as JsonValue;
}
