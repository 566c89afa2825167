// The native naming commands as the page relies on them, for the proposal tests: the sanitiser,
// and the movie destinations (a movie keeps its folders below the library root, or gets a folder
// named after its title; a folder the template wrote is the movie's own).
import type { MovieDestination, MovieDestinationRequest } from "../base/bridge";
import type { NamingBridge } from "../naming/proposal";
import { fakeSanitize } from "./fakeSanitize";

export function fakeMovieDestinations(request: MovieDestinationRequest): MovieDestination[] {
  const movies = (request.settings as unknown as Record<string, unknown>).movies;
  if (movies === undefined) throw "Missing movie settings";
  const ownFolder = (movies as Record<string, unknown> | null)?.ownFolderPerMovie !== false;
  const roots = request.library_roots.map((root) => root.replace(/\\/g, "/").replace(/\/+$/, "")).filter(Boolean);
  const plain = (piece: string) => (piece === "." || piece === ".." ? "_" : piece);
  const folded = (text: string) => text.toLowerCase().replace(/[^\p{L}\p{N}]/gu, "");
  return request.items.map((item) => {
    const path = item.original_path.replace(/\\/g, "/");
    const root = roots.filter((r) => path.startsWith(r)).reduce((a, b) => (b.length > a.length ? b : a), "");
    const rest = root ? path.slice(root.length).replace(/^\//, "") : path.replace(/^\/+/, "");
    const folders = rest.split("/").filter(Boolean).slice(0, -1).map(plain);
    // A "/" of the template makes the movie's own folder, in place of the title folder and of a
    // current folder whose name begins with the title.
    const named = item.base_name.split("/").filter(Boolean).map((piece) => plain(piece).replace(/\\/g, "_"));
    const fileName = named.pop() ?? "";
    const titleFolder = item.title.replace(/[\\/:*?"<>|]/g, " ").trim();
    if (named.length > 0) {
      const own = folded(item.title);
      if (folders.length > 0 && own !== "" && folded(folders[folders.length - 1]).startsWith(own)) folders.pop();
      folders.push(...named);
    } else if (folders.length === 0 && ownFolder && titleFolder !== "") {
      folders.push(titleFolder);
    }
    return { rating_key: item.rating_key, proposed: [...folders, fileName].join("/") };
  });
}

/** Both commands, each answer produced through `answer` (at once by default), every call counted. */
export function fakeNamingBridge(answer: <T>(work: () => T) => Promise<T> = async (work) => work()) {
  const calls = { sanitize: 0, movieDestinations: [] as MovieDestinationRequest[] };
  const bridge: NamingBridge = {
    sanitize: (name, replacement) => {
      calls.sanitize++;
      return answer(() => fakeSanitize(name, replacement)).then((sanitized) => sanitized);
    },
    movieDestinations: (request) => {
      calls.movieDestinations.push(JSON.parse(JSON.stringify(request)));
      return answer(() => fakeMovieDestinations(request));
    },
  };
  return { bridge, calls };
}
