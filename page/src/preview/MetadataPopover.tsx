// The hover card of a row: the item's poster and metadata, beside the current path under the mouse.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { invoke } from "../base/bridge";
import type { PreviewItem } from "../naming/proposal";
import { currentPlexToken } from "../base/plexToken";
import { cardOpensBelow, cardSummary, episodeCode, isJpegDataUrl, posterPathOf } from "./grid";

/** Where the card hangs: the cell's horizontal centre, 10 px above its top; `below` is 10 px under its bottom. */
export interface CardAnchor {
  x: number;
  y: number;
  below: number;
}

export interface PopoverData {
  item: PreviewItem | null;
  position: CardAnchor;
}

type Loose = Record<string, unknown>;
const text = (value: unknown) => (value === undefined || value === null ? "" : String(value));

function errorString(error: unknown): string {
  return error && typeof error === "object" && "message" in error ? String((error as { message: unknown }).message) : String(error);
}

/**
 * The poster of the item on view. An answer that arrives after the card moved to another item is
 * dropped: the card never shows another item's poster.
 */
function usePoster(item: PreviewItem | null, visible: boolean, serverAddress: string | undefined) {
  const [poster, setPoster] = useState<{ key: string; url: string | null; loading: boolean } | null>(null);
  const asked = useRef(0);
  const thumb = item ? (item as unknown as Loose).thumb : undefined;
  const key = item ? `${item.ratingKey}\u0000${text(thumb)}` : "";

  useEffect(() => {
    const run = ++asked.current;
    if (!visible || !item || !serverAddress) {
      setPoster(null);
      return;
    }
    const path = posterPathOf({ ratingKey: item.ratingKey, thumb: typeof thumb === "string" ? thumb : undefined });
    if (path === null) {
      setPoster({ key, url: null, loading: false });
      return;
    }
    const token = currentPlexToken();
    console.log("Fetching poster:", serverAddress, path, token ? "present" : "none");
    setPoster({ key, url: null, loading: true });
    invoke("fetch_plex_image", { serverUrl: serverAddress, imagePath: path, token: token ?? "" }).then(
      (answer) => {
        if (run !== asked.current) return;
        if (!isJpegDataUrl(answer)) {
          console.log("Invalid result format - not a base64 data URL:", String(answer).slice(0, 40));
          setPoster({ key, url: null, loading: false });
          return;
        }
        setPoster({ key, url: answer, loading: false });
      },
      (error: unknown) => {
        if (run !== asked.current) return;
        const message = errorString(error);
        if (path.startsWith("/library/metadata/") && message.includes("error sending request")) {
          console.log("Plex server blocked direct image access (expected behavior)");
        } else {
          console.error("Unexpected error:", message);
        }
        setPoster({ key, url: null, loading: false });
      },
    );
    // The key stands for the item: a new object for the same item asks nothing new.
  }, [visible, key, serverAddress]);

  return poster && poster.key === key ? poster : { key, url: null, loading: false };
}

function Line({ label, value }: { label: string; value: unknown }) {
  if (value === undefined || value === null || value === "") return null;
  return (
    <p className="text-xs text-neutral-300">
      <span className="font-medium text-neutral-400">{label}</span> {text(value)}
    </p>
  );
}

function PosterBox({ url, loading, alt, placeholder, className }: { url: string | null; loading: boolean; alt: string; placeholder: string; className: string }) {
  const [broken, setBroken] = useState<string | null>(null);
  const shown = url !== null && broken !== url;
  return (
    <div className={`flex shrink-0 items-center justify-center overflow-hidden rounded bg-neutral-800 text-xs text-neutral-400 ${className}`}>
      {shown ? (
        <img src={url} alt={alt} className="h-full w-full object-cover" onError={() => setBroken(url)} />
      ) : loading ? (
        "Loading..."
      ) : (
        placeholder
      )}
    </div>
  );
}

function CardBody({ item, poster }: { item: PreviewItem; poster: { url: string | null; loading: boolean } }): ReactNode {
  const loose = item as unknown as Loose;
  if (item.type === "movie") {
    return (
      <div className="flex w-96 gap-3" data-testid="card-movie">
        <PosterBox {...poster} alt={`${item.title} poster`} placeholder="Poster" className="h-48 w-32" />
        <div className="min-w-0 flex-1 space-y-1 break-words">
          <h3 className="text-sm font-semibold text-neutral-100">{item.title}</h3>
          <Line label="Year:" value={item.year} />
          <Line label="Genre:" value={item.genre} />
          <Line label="Rating:" value={item.rating} />
          <Line label="Studio:" value={item.studio} />
          <Line label="Director:" value={item.director} />
          <Line label="Edition:" value={item.editionTitle || item.edition} />
          {item.tagline ? <p className="text-xs italic text-neutral-300">“{item.tagline}”</p> : null}
          {item.summary ? <p className="text-xs text-neutral-400">{cardSummary(item.summary)}</p> : null}
        </div>
      </div>
    );
  }
  if (item.type === "episode") {
    return (
      <div className="w-80 space-y-1 break-words" data-testid="card-episode">
        <PosterBox {...poster} alt={`${item.showTitle} poster`} placeholder="Poster" className="h-32 w-full" />
        <h3 className="pt-1 text-sm font-semibold text-neutral-100">{`${item.showTitle} - ${item.title}`}</h3>
        <Line label="Show:" value={item.showTitle} />
        <Line label="Episode:" value={episodeCode(item.season, item.index)} />
        <Line label="Year:" value={item.year} />
        <Line label="Season:" value={item.parentTitle} />
      </div>
    );
  }
  if (item.type === "music") {
    return (
      <div className="w-80 space-y-1 break-words" data-testid="card-music">
        <PosterBox {...poster} alt={`${item.artist} - ${item.album} poster`} placeholder="Album Art" className="h-48 w-48" />
        <h3 className="pt-1 text-sm font-semibold text-neutral-100">{item.track}</h3>
        <Line label="Artist:" value={item.artist} />
        <Line label="Album:" value={item.album} />
        <Line label="Year:" value={item.year} />
        <Line label="Genre:" value={loose.genre} />
        <Line label="Track:" value={item.trackNumber} />
        <Line label="Disc:" value={item.disc} />
      </div>
    );
  }
  return null;
}

export function MetadataPopover({
  item,
  visible,
  position,
  serverAddress,
}: {
  item: PreviewItem | null;
  visible: boolean;
  position: CardAnchor;
  serverAddress: string | undefined;
}) {
  const poster = usePoster(item, visible, serverAddress);
  const [below, setBelow] = useState(true);
  const type = item?.type;
  // Worked out when the card opens, for another row (leaving one cell for the next closes and
  // opens it in one step) or when the item's type changes.
  useLayoutEffect(() => {
    if (visible && type) setBelow(cardOpensBelow(type, position.y, window.innerHeight));
  }, [visible, type, position.y]);

  if (!visible || !item || !["movie", "episode", "music"].includes(item.type)) return null;
  const style = below
    ? { left: position.x, top: position.below, transform: "translateX(-50%)" }
    : { left: position.x, top: position.y, transform: "translate(-50%, -100%)" };
  return (
    <div
      role="tooltip"
      data-testid="metadata-card"
      className="pointer-events-none fixed z-30 rounded-lg border border-neutral-700 bg-neutral-900 p-3 shadow-xl"
      style={style}
    >
      <CardBody item={item} poster={poster} />
    </div>
  );
}
