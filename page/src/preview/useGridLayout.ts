// The grid's own state: the page on view, the column widths and their drags, the hover card.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from "react";
import type { PreviewItem } from "../naming/proposal";
import type { PopoverData } from "./MetadataPopover";
import {
  draggedWidth,
  gridTemplateOf,
  initialWidths,
  pageRowsOf,
  resizedWidths,
  totalPagesOf,
  type ColumnWidths,
} from "./grid";

export type Column = keyof ColumnWidths;

/**
 * The frame's width inside its border, less the gap before the empty last track, so that the
 * tracks fill the frame without a scroll bar.
 */
const innerWidth = (element: HTMLElement | null) => (element ? Math.max(0, element.clientWidth - 8) : 0);

export function useGridLayout<R>(displayRows: readonly R[], containerRef: RefObject<HTMLDivElement | null>) {
  const [page, setPage] = useState(1);
  const [pageSize, setPageSizeState] = useState(25);
  const [widths, setWidths] = useState<ColumnWidths>({ current: 480, proposed: 480 });
  const [popoverData, setPopoverData] = useState<PopoverData | null>(null);

  const totalPages = totalPagesOf(displayRows.length, pageSize);
  // A page beyond the last one shows the last one.
  useEffect(() => {
    if (page > totalPages) setPage(totalPages);
  }, [page, totalPages]);
  const shownPage = Math.min(page, totalPages);
  const pageRows = useMemo(() => pageRowsOf(displayRows, shownPage, pageSize), [displayRows, shownPage, pageSize]);

  const setPageSize = useCallback((size: number) => {
    setPage(1);
    setPageSizeState(size);
  }, []);

  useLayoutEffect(() => {
    setWidths(initialWidths(innerWidth(containerRef.current)));
  }, [containerRef]);

  const widthsRef = useRef(widths);
  widthsRef.current = widths;
  useEffect(() => {
    const onResize = () => setWidths(resizedWidths(widthsRef.current, innerWidth(containerRef.current)));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [containerRef]);

  const onStartResize = useCallback(
    (column: Column, event: ReactMouseEvent) => {
      event.preventDefault();
      const startX = event.clientX;
      const startWidth = widthsRef.current[column];
      const frame = innerWidth(containerRef.current);
      const move = (e: MouseEvent) => {
        const width = draggedWidth(startWidth, e.clientX - startX, frame);
        setWidths((w) => ({ ...w, [column]: width }));
      };
      const up = () => {
        window.removeEventListener("mousemove", move);
        window.removeEventListener("mouseup", up);
      };
      window.addEventListener("mousemove", move);
      window.addEventListener("mouseup", up);
    },
    [containerRef],
  );

  const onHandleMouseEnter = useCallback((item: PreviewItem | null | undefined, event: ReactMouseEvent<HTMLElement>) => {
    if (!item) return;
    const rect = event.currentTarget.getBoundingClientRect();
    setPopoverData({ item, position: { x: rect.left + rect.width / 2, y: rect.top - 10, below: rect.bottom + 10 } });
  }, []);
  const onHandleMouseLeave = useCallback(() => setPopoverData(null), []);

  return {
    page: shownPage,
    pageSize,
    totalPages,
    pageRows,
    widths,
    gridTemplate: gridTemplateOf(widths),
    popoverData,
    onSetPage: setPage,
    onSetPageSize: setPageSize,
    onStartResize,
    onHandleMouseEnter,
    onHandleMouseLeave,
  };
}
