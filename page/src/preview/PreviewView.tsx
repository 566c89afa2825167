// The Preview screen as drawn: toolbar, filters, the grid with its selection and pager, the
// footer with the library's local folder, and the dialogs above them. It holds no state of its own;
// the controller hands it everything.
import { memo, type MouseEvent as ReactMouseEvent, type ReactNode, type RefObject } from "react";
import type { CleanupResult, LibrarySection } from "../base/bridge";
import { TemplateFieldReferenceModal } from "./TemplateFieldReferenceModal";
import type { PreviewItem, ProposalRow } from "../naming/proposal";
import { relativeToLibraryRoot } from "../naming/paths";
import { DEFAULT_SETTINGS } from "../base/settingsModel";
import { BackButton, HeaderButton, HomeButton, SettingsButton, ThemeToggle } from "../kit/chrome";
import { Select, Switch } from "../kit/controls";
import { BoltIcon, ChatIcon, CloseIcon, EditIcon, HelpIcon, InfoIcon, RefreshIcon, SearchIcon, StatusFaceIcon } from "../kit/icons";
import type { ResolvedTheme } from "../kit/theme";
import { PathMappingModal } from "../screens/PathMappingModal";
import { ApplyOverlay, RenameSummaryModal, UndoConfirm, type ApplySummary } from "./ApplyDialogs";
import { EditMetadataModal, type EditableRow } from "./EditMetadataModal";
import { PAGE_SIZES } from "./grid";
import { MetadataPopover, type PopoverData } from "./MetadataPopover";
import type { SeasonChoice as SeasonValue, StatusFilter as StatusFilterValue } from "./filter";
import { MISSING_FILE, MISSING_FILE_LINE, type PreviewRow } from "./rows";
import type { Column } from "./useGridLayout";

type GridRow = PreviewRow;

export interface PreviewViewProps {
  server: { name: string; address: string };
  library: LibrarySection;
  currentShow: { title: string } | null;
  serverId: string;
  resolvedTheme: ResolvedTheme;
  libraryFolder: string | null;
  template: string;
  rows: readonly GridRow[];
  displayRows: readonly GridRow[];
  pageRows: readonly GridRow[];
  selectedIds: ReadonlySet<string>;
  anyRedSelected: boolean;
  pageAllSelected: boolean;
  loading: boolean;
  previewLoading: boolean;
  searching: boolean;
  error: string | null;
  page: number;
  pageSize: number;
  totalPages: number;
  searchQuery: string;
  statusFilter: StatusFilterValue;
  selectedSeason: SeasonValue;
  availableSeasons: readonly number[];
  gridTemplate: string;
  containerRef: RefObject<HTMLDivElement | null>;
  popoverData: PopoverData | null;
  showMapModal: boolean;
  showTemplateHelp: boolean;
  editingItem: EditableRow | null;
  showUndoConfirm: boolean;
  applyInProgress: boolean;
  applyOperationCount: number;
  lastApplySummary: ApplySummary | null;
  cleanupInProgress: boolean;
  cleanupResult: CleanupResult | null;
  onBack: () => void;
  onToggle: (id: string) => void;
  onSkipReds: () => void;
  onApplyRename: () => void;
  onUndoLastRename: () => void;
  onUndoConfirm: () => void;
  onUndoCancel: () => void;
  onExportPreviewSnapshot: () => void;
  onSetSearchQuery: (text: string) => void;
  onSetStatusFilter: (value: StatusFilterValue) => void;
  onSetPage: (page: number) => void;
  onSetPageSize: (size: number) => void;
  onSetShowMapModal: (open: boolean) => void;
  onSetShowTemplateHelp: (open: boolean) => void;
  onSetEditingItem: (row: EditableRow | null) => void;
  onSaveMetadata: (row: EditableRow, values: Record<string, string>) => void;
  onStartResize: (column: Column, event: ReactMouseEvent) => void;
  onHandleMouseEnter: (item: PreviewItem | null | undefined, event: ReactMouseEvent<HTMLElement>) => void;
  onHandleMouseLeave: () => void;
  onRefreshPathMappings: () => void;
  onToggleTheme: () => void;
  onSetTemplate: (template: string) => void;
  onReload: () => void;
  onTogglePageSelection: () => void;
  onLoadMore: () => void;
  onSetSelectedSeason: (season: SeasonValue) => void;
  onRemoveEmptyFolders: () => void;
  onCloseApplySummary: () => void;
}

const templateKind = (type: string) => (type === "movie" ? "movie" : type === "show" ? "episode" : "music");
const TEMPLATE_PLACEHOLDER = { movie: "Movie template", episode: "Episode template", music: "Music template" } as const;

function StatusIcon({ row }: { row: Pick<ProposalRow, "status" | "flags"> }) {
  const title = `Status: ${row.status}${row.flags.length > 0 ? ` | Issues: ${row.flags.join(", ")}` : ""}`;
  return (
    <span title={title} data-status={row.status} className="inline-flex shrink-0">
      {row.status === "good" || row.status === "warning" || row.status === "error" ? (
        <StatusFaceIcon status={row.status} className="h-5 w-5" />
      ) : (
        <HelpIcon className="h-5 w-5 text-neutral-500" />
      )}
    </span>
  );
}

const lastPart = (path: string) => path.slice(path.lastIndexOf("/") + 1);

const GridLine = memo(function GridLine({
  row,
  selected,
  roots,
  gridTemplate,
  onToggle,
  onEdit,
  onEnter,
  onLeave,
}: {
  row: GridRow;
  selected: boolean;
  roots: readonly string[];
  gridTemplate: string;
  onToggle: (id: string) => void;
  onEdit: (row: GridRow) => void;
  onEnter: PreviewViewProps["onHandleMouseEnter"];
  onLeave: () => void;
}) {
  const current = relativeToLibraryRoot(row.filePath, roots);
  const duplicate = row.flags.includes("duplicate-target");
  const missing = row.flags.includes(MISSING_FILE);
  return (
    <div role="row" data-testid="preview-row" data-id={row.id} data-status={row.status} className="border-b border-neutral-800 py-1.5 last:border-b-0">
      <div className="grid items-center gap-2" style={{ gridTemplateColumns: gridTemplate }}>
        <div className="flex justify-center">
          <Switch checked={selected} onChange={() => onToggle(row.id)} aria-label={`Select ${current}`} />
        </div>
        <div
          className="truncate font-mono text-xs text-neutral-300"
          data-testid="current-path"
          onMouseEnter={(e) => onEnter(row.metadata, e)}
          onMouseLeave={onLeave}
        >
          {current}
        </div>
        <div className="flex min-w-0 items-center gap-2">
          <StatusIcon row={row} />
          <span className="truncate font-mono text-xs text-neutral-100" title={row.proposed} data-testid="preview-proposed">
            {row.proposed}
          </span>
          {row.parts && row.parts.length > 1 && (
            <span data-testid="preview-parts" className="shrink-0 rounded border border-cyan-500/50 bg-cyan-500/10 px-1 text-[10px] font-medium text-cyan-300" title={row.parts.map((part) => part.proposed).join("\n")}>
              {row.parts.length} parts
            </span>
          )}
          {row.versions !== undefined && row.versions > 1 && (
            <span data-testid="preview-versions" className="shrink-0 text-[10px] text-amber-300" title="Only the first version is renamed; the others stay as they are">
              1 of {row.versions} versions renamed
            </span>
          )}
          {duplicate && (
            <span className="shrink-0 rounded border border-red-500/60 bg-red-500/15 px-1 text-[10px] font-medium text-red-500" title="Another file would get this path; this row cannot be applied">
              duplicate-target
            </span>
          )}
        </div>
        <div className="flex justify-center">
          <button type="button" title="Edit metadata" aria-label="Edit metadata" className="text-neutral-400 hover:text-cyan-500" onClick={() => onEdit(row)}>
            <EditIcon className="h-4 w-4" />
          </button>
        </div>
        <div />
      </div>
      {missing && (
        // Under the current path: past the switch column and its gap.
        <div className="truncate pl-[68px] text-xs text-red-500" data-testid="missing-file-line">
          {MISSING_FILE_LINE}
        </div>
      )}
      {row.subtitleOperations && row.subtitleOperations.length > 0 && (
        <div className="mt-1 space-y-0.5">
          {row.subtitleOperations.map((op, i) => (
            <div key={i} data-testid="preview-subtitle" className="grid items-center gap-2 text-xs text-neutral-400" style={{ gridTemplateColumns: gridTemplate }}>
              <div className="text-right">📝</div>
              <div className="truncate pl-4 font-mono" title={op.originalPath}>
                {lastPart(op.originalPath)}
              </div>
              <div className="flex min-w-0 items-center gap-2 font-mono">
                <span>→</span>
                <span className="truncate" title={op.proposedPath}>
                  {lastPart(op.proposedPath)}
                </span>
              </div>
              <div className="text-center">{op.operationType}</div>
              <div />
            </div>
          ))}
        </div>
      )}
    </div>
  );
});

function LoadMoreGroup(props: PreviewViewProps) {
  const { library, rows, currentShow, availableSeasons, selectedSeason, onLoadMore, onSetSelectedSeason } = props;
  const button = (label: string, unit: string) => (
    <>
      <HeaderButton onClick={onLoadMore}>{label}</HeaderButton>
      <span title={`${rows.length} ${unit} loaded`} aria-label={`${rows.length} ${unit} loaded`} className="text-neutral-400">
        <InfoIcon className="h-4 w-4" />
      </span>
    </>
  );
  if (library.type === "movie") return button("Load more movies", "movies");
  if (library.type === "artist") return button("Load more tracks", "tracks");
  if (library.type !== "show" || !currentShow) return null;
  // Text values: the choice "all" must reach the screen as "all", never as a number.
  const shown = selectedSeason ?? availableSeasons[0];
  return (
    <>
      {availableSeasons.length > 0 && (
        <>
          <span className="text-sm text-neutral-300">Season:</span>
          <Select
            aria-label="Season"
            value={String(shown)}
            options={[...availableSeasons.map((n) => ({ value: String(n), label: `Season ${n}` })), { value: "all", label: "View all seasons" }]}
            onChange={(value) => onSetSelectedSeason(value === "all" ? "all" : Number(value))}
          />
        </>
      )}
      {button("Load more episodes", "episodes")}
    </>
  );
}

function emptyGridText(p: PreviewViewProps): string | null {
  if (p.displayRows.length > 0) return null;
  if (p.loading || p.previewLoading || p.searching) {
    if (p.searchQuery.trim() !== "" || p.searching) return "Searching…";
    return p.library.type === "movie" ? "Loading movies…" : p.library.type === "show" ? "Loading episodes…" : "Loading items…";
  }
  return "No items to preview.";
}

function ResizeHandle({ column, onStart }: { column: Column; onStart: PreviewViewProps["onStartResize"] }) {
  return (
    <span
      role="separator"
      aria-label={`Resize the ${column} column`}
      data-testid={`resize-${column}`}
      onMouseDown={(e) => onStart(column, e)}
      className="absolute inset-y-0 right-0 w-1.5 cursor-col-resize bg-neutral-700/60 hover:bg-cyan-500"
    />
  );
}

export function PreviewView(p: PreviewViewProps) {
  const kind = templateKind(p.library.type);
  const roots = p.library.roots ?? [];
  const empty = emptyGridText(p);
  const onEdit = (row: GridRow) => p.onSetEditingItem(row);

  let footerScope: ReactNode = `Server: ${p.server.name} — Library: ${p.library.title}`;
  if (p.currentShow) footerScope = `${footerScope} — Show: ${p.currentShow.title}`;

  return (
    <div className="flex h-full min-h-0 flex-col">
      <header className="sticky top-0 z-10 border-b border-neutral-800 bg-neutral-900/80 px-4 py-2 backdrop-blur">
        <div className="flex min-w-[1000px] flex-wrap items-center justify-between gap-2">
          <div className="flex items-center gap-2">
            <BackButton onBack={p.onBack} />
            <HomeButton />
          </div>
          <div className="flex flex-wrap items-center gap-2">
            {/* Both wait until every row is named and the duplicates are marked. */}
            <HeaderButton onClick={p.onSkipReds} disabled={p.previewLoading}>
              <ChatIcon className="h-4 w-4" />
              Skip Reds
            </HeaderButton>
            <HeaderButton onClick={p.onApplyRename} disabled={p.anyRedSelected || p.previewLoading} primary>
              <BoltIcon className="h-4 w-4" />
              Proceed
            </HeaderButton>
            <HeaderButton onClick={p.onUndoLastRename}>↶ Undo</HeaderButton>
            <HeaderButton onClick={p.onExportPreviewSnapshot}>Export snapshot</HeaderButton>
            <input
              type="text"
              value={p.template}
              onChange={(e) => p.onSetTemplate(e.target.value)}
              placeholder={TEMPLATE_PLACEHOLDER[kind]}
              aria-label={TEMPLATE_PLACEHOLDER[kind]}
              className="w-[380px] rounded-md border border-neutral-700 bg-neutral-800 px-3 py-1.5 font-mono text-xs text-neutral-100 focus:border-cyan-500 focus:outline-none"
            />
            <button
              type="button"
              title="Show available template fields"
              aria-label="Show available template fields"
              onClick={() => p.onSetShowTemplateHelp(true)}
              className="text-neutral-400 hover:text-cyan-500"
            >
              <HelpIcon className="h-5 w-5" />
            </button>
            <HeaderButton onClick={() => p.onSetTemplate(DEFAULT_SETTINGS.templates[kind])}>Reset</HeaderButton>
            <SettingsButton />
            <ThemeToggle resolvedTheme={p.resolvedTheme} onToggle={p.onToggleTheme} />
          </div>
        </div>
      </header>

      <main className="flex min-h-0 flex-1 flex-col gap-3 px-4 py-3">
        <div className="flex flex-wrap items-center justify-end gap-2">
          <span title="Reload library">
            <HeaderButton onClick={p.onReload} label="Reload">
              <RefreshIcon className="h-4 w-4" />
              Reload
            </HeaderButton>
          </span>
          <LoadMoreGroup {...p} />
          <div className="relative w-[300px]">
            <SearchIcon className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-neutral-400" />
            <input
              type="search"
              value={p.searchQuery}
              onChange={(e) => p.onSetSearchQuery(e.target.value)}
              placeholder="Search files..."
              aria-label="Search files"
              className="w-full rounded-md [&::-webkit-search-cancel-button]:hidden border border-neutral-700 bg-neutral-800 py-1.5 pl-8 pr-8 text-sm text-neutral-100 placeholder:text-neutral-500 focus:border-cyan-500 focus:outline-none"
            />
            {p.searchQuery !== "" && (
              <button
                type="button"
                aria-label="Clear search"
                onClick={() => p.onSetSearchQuery("")}
                className="absolute right-2 top-1/2 -translate-y-1/2 text-neutral-400 hover:text-neutral-100"
              >
                <CloseIcon className="h-4 w-4" />
              </button>
            )}
          </div>
          <StatusFilter value={p.statusFilter} onChange={p.onSetStatusFilter} />
        </div>

        {p.error && <p className="text-center text-sm text-red-500">{`Error: ${p.error}`}</p>}

        <div ref={p.containerRef} className="min-h-0 flex-1 overflow-auto rounded-lg border border-neutral-800 bg-neutral-900/50" data-testid="preview-grid">
          <div role="table" aria-label="Preview" className="min-w-max">
            <div role="row" className="sticky top-0 z-[1] grid items-center gap-2 border-b border-neutral-700 bg-neutral-900 py-2 text-xs font-semibold uppercase tracking-wide text-neutral-400" style={{ gridTemplateColumns: p.gridTemplate }}>
              <div className="flex justify-center" title="Select or deselect all rows on this page">
                <Switch checked={p.pageAllSelected} onChange={p.onTogglePageSelection} aria-label="Select or deselect all rows on this page" />
              </div>
              <div className="relative pr-3">
                Current
                <ResizeHandle column="current" onStart={p.onStartResize} />
              </div>
              <div className="relative pr-3">
                Proposed
                <ResizeHandle column="proposed" onStart={p.onStartResize} />
              </div>
              <div />
              <div />
            </div>
            {empty !== null ? (
              <p className="py-10 text-center text-sm text-neutral-400">{empty}</p>
            ) : (
              p.pageRows.map((row) => (
                <GridLine
                  key={row.id + (row.flags.includes("remote-search") ? ":hit" : "")}
                  row={row}
                  selected={p.selectedIds.has(row.id)}
                  roots={roots}
                  gridTemplate={p.gridTemplate}
                  onToggle={p.onToggle}
                  onEdit={onEdit}
                  onEnter={p.onHandleMouseEnter}
                  onLeave={p.onHandleMouseLeave}
                />
              ))
            )}
          </div>
        </div>

        <footer className="flex items-center justify-between gap-2 text-sm text-neutral-400">
          <span data-testid="preview-scope">
            {footerScope} — Local folder: <span className="font-mono text-neutral-300">{p.libraryFolder ?? "Not mapped"}</span>
          </span>
          <HeaderButton onClick={() => p.onSetShowMapModal(true)}>Map Paths</HeaderButton>
        </footer>

        {p.rows.length > p.pageSize && (
          <nav aria-label="Pages" className="flex items-center justify-end gap-3 text-sm text-neutral-300" data-testid="pager">
            <span>Rows per page</span>
            <Select aria-label="Rows per page" value={p.pageSize} options={PAGE_SIZES.map((n) => ({ value: n, label: String(n) }))} onChange={p.onSetPageSize} />
            <span data-testid="pager-text">{`${p.displayRows.length} results • Page ${p.page} / ${p.totalPages}`}</span>
            <HeaderButton onClick={() => p.onSetPage(Math.max(1, p.page - 1))} disabled={p.page <= 1}>
              Prev
            </HeaderButton>
            <HeaderButton onClick={() => p.onSetPage(Math.min(p.totalPages, p.page + 1))} disabled={p.page >= p.totalPages}>
              Next
            </HeaderButton>
          </nav>
        )}
      </main>

      {p.showMapModal && (
        <PathMappingModal
          serverId={p.serverId}
          libraries={[{ ...p.library, roots }]}
          onClose={() => p.onSetShowMapModal(false)}
          onSaved={p.onRefreshPathMappings}
        />
      )}
      {p.showTemplateHelp && <TemplateFieldReferenceModal libraryType={p.library.type} onClose={() => p.onSetShowTemplateHelp(false)} />}
      {p.editingItem && (
        <EditMetadataModal
          row={p.editingItem}
          currentPath={relativeToLibraryRoot((p.editingItem as GridRow).filePath ?? "", roots)}
          onSave={(values) => p.onSaveMetadata(p.editingItem!, values)}
          onClose={() => p.onSetEditingItem(null)}
        />
      )}
      <MetadataPopover
        item={p.popoverData?.item ?? null}
        visible={p.popoverData !== null}
        position={p.popoverData?.position ?? { x: 0, y: 0, below: 0 }}
        serverAddress={p.server.address}
      />
      {p.showUndoConfirm && <UndoConfirm onConfirm={p.onUndoConfirm} onCancel={p.onUndoCancel} />}
      {p.applyInProgress && <ApplyOverlay count={p.applyOperationCount} />}
      {p.lastApplySummary && !p.applyInProgress && (
        <RenameSummaryModal
          summary={p.lastApplySummary}
          cleanupInProgress={p.cleanupInProgress}
          cleanupResult={p.cleanupResult}
          onRemoveEmptyFolders={p.onRemoveEmptyFolders}
          onClose={p.onCloseApplySummary}
        />
      )}
    </div>
  );
}

const STATUS_OPTIONS: { value: StatusFilterValue; label: string; face?: "good" | "warning" | "error" }[] = [
  { value: "all", label: "All" },
  { value: "good", label: "Green", face: "good" },
  { value: "warning", label: "Yellow", face: "warning" },
  { value: "error", label: "Red", face: "error" },
  { value: "unmatched", label: "Unmatched" },
];

function StatusFilter({ value, onChange }: { value: StatusFilterValue; onChange: (value: StatusFilterValue) => void }) {
  const face = STATUS_OPTIONS.find((o) => o.value === value)?.face;
  return (
    <div className="flex items-center gap-1">
      {face ? <StatusFaceIcon status={face} className="h-5 w-5" /> : null}
      <Select aria-label="Status filter" value={value} options={STATUS_OPTIONS.map(({ value: v, label }) => ({ value: v, label }))} onChange={onChange} />
    </div>
  );
}
