// A plain list of the preview's rows with the search field, "Reload" and "Load more": enough to
// see and select the rows until the grid takes their place.
import { relativeToLibraryRoot } from "../../naming/paths";
import type { PreviewRowsState } from "./usePreviewRows";

export function PreviewRowList({ preview, libraryType }: { preview: PreviewRowsState; libraryType: string }) {
  const { displayRows, selectedIds, setSelectedIds, libraryRoots } = preview;
  const toggle = (id: string) => {
    const next = new Set(selectedIds);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setSelectedIds(next);
  };
  const busy = preview.loading || preview.previewLoading || preview.searching;

  return (
    <div className="flex flex-col gap-3 px-6 py-4">
      <div className="flex items-center justify-end gap-2">
        <button type="button" className="rounded-md border border-neutral-700 px-3 py-1.5 text-sm" onClick={preview.reload}>
          Reload
        </button>
        <button
          type="button"
          className="rounded-md border border-neutral-700 px-3 py-1.5 text-sm disabled:opacity-50"
          disabled={preview.loading}
          onClick={() => void preview.loadMore()}
        >
          {libraryType === "movie" ? "Load more movies" : libraryType === "artist" ? "Load more tracks" : "Load more episodes"}
        </button>
        {preview.availableSeasons.length >= 2 && (
          <select
            aria-label="Season"
            className="rounded-md border border-neutral-700 bg-neutral-900 px-2 py-1.5 text-sm"
            value={String(preview.selectedSeason)}
            onChange={(e) => preview.setSelectedSeason(e.target.value === "all" ? "all" : Number(e.target.value))}
          >
            {preview.availableSeasons.map((season) => (
              <option key={season} value={season}>
                Season {season}
              </option>
            ))}
            <option value="all">View all seasons</option>
          </select>
        )}
        <input
          type="search"
          aria-label="Search files"
          placeholder="Search files..."
          className="w-[300px] rounded-md border border-neutral-700 bg-neutral-900 px-3 py-1.5 text-sm"
          value={preview.searchQuery}
          onChange={(e) => preview.setSearchQuery(e.target.value)}
        />
      </div>
      {preview.error && <p className="text-center text-red-500">Error: {preview.error}</p>}
      <p className="text-sm text-neutral-400" data-testid="preview-count">
        {preview.rows.length} rows · {selectedIds.size} selected
      </p>
      {displayRows.length === 0 ? (
        <p className="text-neutral-400">{busy ? "Loading items…" : "No items to preview."}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {displayRows.map((row, at) => (
            <li
              key={`${row.id}-${at}`}
              data-testid="preview-row"
              data-id={row.id}
              data-status={row.status}
              className="rounded border border-neutral-800 px-3 py-1 text-sm"
            >
              <label className="flex items-center gap-3">
                <input type="checkbox" checked={selectedIds.has(row.id)} onChange={() => toggle(row.id)} />
                <span className="w-1/2 truncate" title={row.filePath}>
                  {relativeToLibraryRoot(row.filePath, libraryRoots)}
                </span>
                <span className="w-1/2 truncate" data-testid="preview-proposed" title={row.proposed}>
                  {row.proposed}
                </span>
                <span className="text-xs text-neutral-400">{[row.status, ...row.flags].join(" · ")}</span>
              </label>
              {row.subtitleOperations?.map((op) => (
                <div key={op.originalPath} data-testid="preview-subtitle" className="pl-8 text-xs text-neutral-400">
                  📝 {op.originalPath.slice(op.originalPath.lastIndexOf("/") + 1)} → {op.proposedPath} ({op.operationType})
                </div>
              ))}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
