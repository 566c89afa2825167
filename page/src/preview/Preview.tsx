// The preview screen's controller: the rows come from `usePreviewRows`, the grid's own state from
// `useGridLayout`, the toolbar's and dialogs' work from `usePreviewActions`; `PreviewView` draws it.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { LibrarySection } from "../base/bridge";
import { useSettings } from "../base/settingsStore";
import { useWindowTitle } from "../kit/chrome";
import { useTheme } from "../kit/theme";
import type { ServerChoice } from "../screens/HomeScreen";
import { anyRedSelected } from "./apply";
import { pageAllSelected, skipRedsSelection, toggleRow, togglePageSelection } from "./grid";
import { PreviewView } from "./PreviewView";
import { activeTemplateOf } from "./rows";
import { useGridLayout } from "./useGridLayout";
import { usePreviewActions } from "./usePreviewActions";
import { usePreviewRows } from "./usePreviewRows";

export function Preview({ server, library, onBack }: { server: ServerChoice; library: LibrarySection; onBack: () => void }) {
  useWindowTitle("Preview");
  const preview = usePreviewRows(server, library);
  const { settings, updateSettings } = useSettings();
  const { resolvedTheme, toggleTheme } = useTheme();
  const containerRef = useRef<HTMLDivElement>(null);
  const grid = useGridLayout(preview.displayRows, containerRef);
  const [showMapModal, setShowMapModal] = useState(false);
  const [showTemplateHelp, setShowTemplateHelp] = useState(false);
  const { selectedIds, setSelectedIds, displayRows, filteredRows } = preview;

  const redSelected = useMemo(() => anyRedSelected(displayRows, selectedIds), [displayRows, selectedIds]);
  const allOnPage = pageAllSelected(grid.pageRows, selectedIds);

  const actions = usePreviewActions({
    serverId: preview.serverId,
    settings,
    updateSettings,
    rows: preview.rows,
    displayRows,
    pageRows: grid.pageRows,
    selectedIds,
    clearSelection: () => setSelectedIds(new Set()),
    // Page one from the server, and the grid's first page with it.
    reload: () => {
      grid.onSetPage(1);
      preview.reload();
    },
    snapshot: () => ({
      server: { name: server.name, address: server.address },
      library,
      currentShow: preview.currentShow,
      page: grid.page,
      pageSize: grid.pageSize,
      statusFilter: preview.statusFilter,
      searchQuery: preview.searchQuery,
      selectedSeason: preview.selectedSeason,
      availableSeasons: preview.availableSeasons,
    }),
  });

  // The row's hover card closes when a dialog opens: the card hangs over the grid, and a dialog
  // that opens while the pointer rests on a row (the summary after a run) must not sit under it.
  const dialogOpen =
    showMapModal ||
    showTemplateHelp ||
    actions.editingItem !== null ||
    actions.showUndoConfirm ||
    actions.applyInProgress ||
    actions.lastApplySummary !== null;
  const closeCard = grid.onHandleMouseLeave;
  useLayoutEffect(() => {
    if (dialogOpen) closeCard();
  }, [dialogOpen, closeCard]);

  const onToggle = useCallback((id: string) => setSelectedIds((current) => toggleRow(current, id)), [setSelectedIds]);
  const template = activeTemplateOf(settings, library.type) ?? "";
  const onSetTemplate = (text: string) => {
    const key = library.type === "movie" ? "movie" : library.type === "show" ? "episode" : "music";
    updateSettings({ ...settings, templates: { ...settings.templates, [key]: text } });
  };

  return (
    <PreviewView
      server={server}
      library={library}
      currentShow={preview.currentShow}
      serverId={preview.serverId}
      resolvedTheme={resolvedTheme}
      libraryFolder={preview.libraryFolder}
      template={template}
      rows={preview.rows}
      displayRows={displayRows}
      pageRows={grid.pageRows}
      selectedIds={selectedIds}
      anyRedSelected={redSelected}
      pageAllSelected={allOnPage}
      loading={preview.loading || actions.busy}
      previewLoading={preview.previewLoading}
      searching={preview.searching}
      error={preview.error}
      page={grid.page}
      pageSize={grid.pageSize}
      totalPages={grid.totalPages}
      searchQuery={preview.searchQuery}
      statusFilter={preview.statusFilter}
      selectedSeason={preview.selectedSeason}
      availableSeasons={preview.availableSeasons}
      gridTemplate={grid.gridTemplate}
      containerRef={containerRef}
      popoverData={dialogOpen ? null : grid.popoverData}
      showMapModal={showMapModal}
      showTemplateHelp={showTemplateHelp}
      editingItem={actions.editingItem}
      showUndoConfirm={actions.showUndoConfirm}
      applyInProgress={actions.applyInProgress}
      applyOperationCount={actions.applyOperationCount}
      lastApplySummary={actions.lastApplySummary}
      cleanupInProgress={actions.cleanupInProgress}
      cleanupResult={actions.cleanupResult}
      onBack={onBack}
      onToggle={onToggle}
      onSkipReds={() => setSelectedIds(skipRedsSelection(filteredRows))}
      onApplyRename={() => void actions.onApplyRename()}
      onUndoLastRename={actions.onUndoLastRename}
      onUndoConfirm={() => void actions.onUndoConfirm()}
      onUndoCancel={actions.onUndoCancel}
      onExportPreviewSnapshot={() => void actions.onExportPreviewSnapshot()}
      onSetSearchQuery={preview.setSearchQuery}
      onSetStatusFilter={preview.setStatusFilter}
      onSetPage={grid.onSetPage}
      onSetPageSize={grid.onSetPageSize}
      onSetShowMapModal={setShowMapModal}
      onSetShowTemplateHelp={setShowTemplateHelp}
      onSetEditingItem={actions.onSetEditingItem}
      onSaveMetadata={actions.onSaveMetadata}
      onStartResize={grid.onStartResize}
      onHandleMouseEnter={grid.onHandleMouseEnter}
      onHandleMouseLeave={grid.onHandleMouseLeave}
      onRefreshPathMappings={preview.refreshLibraryFolder}
      onToggleTheme={toggleTheme}
      onSetTemplate={onSetTemplate}
      onReload={preview.reload}
      onTogglePageSelection={() => setSelectedIds(togglePageSelection(grid.pageRows, selectedIds))}
      onLoadMore={() => void preview.loadMore()}
      onSetSelectedSeason={preview.setSelectedSeason}
      onRemoveEmptyFolders={() => void actions.onRemoveEmptyFolders()}
      onCloseApplySummary={actions.onCloseApplySummary}
    />
  );
}
