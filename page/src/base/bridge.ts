// The page's only door to the native side. Screens import `invoke`, `listen` and the shell
// helpers from here; tests swap the whole door with `setBridge`. Every command is typed below by
// name: the arguments it reads and the answer it gives.
import type { UiSettings } from "./settingsModel";

export type UnlistenFn = () => void;

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

// ---------------------------------------------------------------------------------------------
// JSON as it crosses the door.

export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

// ---------------------------------------------------------------------------------------------
// Records the native side reads and writes. Field names are the native records' own (snake case
// for the rename records and scan results, camel case for the mappings and caches); an optional
// field is always written, as null when absent.

/** One mapping of a server folder to a local folder, as the page sends it. */
export interface PathMappingDto {
  serverId: string;
  plexRoot: string;
  localRoot: string;
  platform?: string | null;
}

/** One element of the settings document's `pathMappings`, as the page stores it. */
export interface StoredPathMapping {
  server_id: string;
  plex_root: string;
  local_root: string;
  platform?: string | null;
}

export interface ShowMappingData {
  isMapped: boolean;
  location: string;
  lastChecked: number;
  posterUrl?: string | null;
  cachedPosterUrl?: string | null;
  year?: number | null;
  genre?: string | null;
  studio?: string | null;
  creators?: string[] | null;
  yearsRunning?: string | null;
}

export interface ShowMappingCache {
  lastUpdated: number;
  mappingsChecksum: string;
  shows: Record<string, ShowMappingData>;
}

export interface MappingTestResult {
  ok: boolean;
  exists: boolean;
  writable: boolean;
  details: string;
}

export type OperationType = "rename" | "move" | "convert";

export interface RenameOperation {
  operation_type: OperationType;
  original_path: string;
  new_path: string;
  backup_path: string | null;
  /** "video_…" or "subtitle_…": the prefix picks the executor. */
  operation_id: string;
}

export interface ApplyRenamesRequest {
  operations: RenameOperation[];
  server_id: string;
  /** The page's whole settings, carried along and not read. */
  _settings: UiSettings;
}

export interface PreviewRenamesRequest {
  library_id: string;
  scope: string[];
  /** The page's whole settings: `general`, `movies` and `tv` must be objects. */
  settings: UiSettings;
  server_id: string;
}

export interface MovieDestinationItem {
  rating_key: string;
  original_path: string;
  base_name: string;
  title: string;
  year: number | null;
}

export interface MovieDestinationRequest {
  /** The page's whole settings; only `movies.ownFolderPerMovie` is read. */
  settings: UiSettings;
  library_roots: string[];
  items: MovieDestinationItem[];
}

export interface CleanupEmptyFoldersRequest {
  server_id: string;
  original_paths: string[];
}

/** Each member "remove" or the replacement to use. */
export interface CharacterReplacement {
  separators: string;
  quotes: string;
  wildcards: string;
  brackets: string;
  general: string;
}

export interface RenameResult {
  success: boolean;
  operations_applied: number;
  operations_failed: number;
  rollback_log_path: string;
  errors: string[];
}

export interface PreviewResult {
  video_operations: RenameOperation[];
  subtitle_operations: RenameOperation[];
  warnings: string[];
  blocking_errors: string[];
  /** The scope paths, as sent, whose file is not on disk. */
  missing_files: string[];
}

export interface MovieDestination {
  rating_key: string;
  proposed: string;
}

export interface CleanupResult {
  removed_directories: string[];
  errors: string[];
}

/** One library of a server. */
export interface LibrarySection {
  key: string;
  type: string;
  title: string;
  roots: string[];
}

export interface DiscoveredServer {
  name: string;
  address: string;
  machineIdentifier: string | null;
  owned: boolean | null;
}

/** A server as the page keeps it: a scan's finds carry only a name and an address. */
export type ServerEntry = Pick<DiscoveredServer, "name" | "address"> & Partial<DiscoveredServer>;

export interface ScanHostResult {
  ip: string;
  address: string;
  reachable: boolean;
  is_plex: boolean;
  name: string | null;
  details: string | null;
}

export interface ScanProgressEvent {
  run_id: string | null;
  result: ScanHostResult;
}

export type AuthStatus = "pending" | "authorized" | "error" | "expired" | "idle";

export interface LoginStatus {
  status: AuthStatus;
  token: string | null;
}

export interface PinLoginStart {
  status: AuthStatus;
  code: string;
  client_id: string;
  auth_url: string;
}

// ---------------------------------------------------------------------------------------------
// The settings document (settings.json): free-form, with the members the page writes.

interface SettingsDocumentMembers {
  discovery?: { servers?: ServerEntry[]; lastSelectedAddress?: string | null };
  auth?: { plexToken?: string | null; lastServer?: JsonValue };
  pathMappings?: StoredPathMapping[];
}

/** What the page saves: only the members it changes, `ui` always whole. */
export interface SettingsDocumentPatch extends SettingsDocumentMembers {
  ui?: UiSettings;
}

/** What `get_settings` answers: whatever the file holds (`ui` as stored, possibly partial or old). */
export interface SettingsDocument extends SettingsDocumentMembers {
  ui?: JsonValue;
  [key: string]: unknown;
}

// ---------------------------------------------------------------------------------------------
// Media-server answers, passed through in the server's own shape. Only the members the page reads
// are named; the server sends more.

export interface PlexTag {
  tag: string;
}

export interface PlexMetadataItem {
  ratingKey?: string;
  key?: string;
  guid?: string;
  type?: string;
  title?: string;
  year?: number;
  edition?: string;
  editionTitle?: string;
  contentRating?: string;
  studio?: string;
  tagline?: string;
  summary?: string;
  thumb?: string;
  grandparentTitle?: string;
  parentTitle?: string;
  index?: number;
  parentIndex?: number;
  librarySectionID?: number | string;
  childCount?: number;
  Collection?: PlexTag[];
  Genre?: PlexTag[];
  Director?: PlexTag[];
  Writer?: PlexTag[];
  Country?: PlexTag[];
  Role?: PlexTag[];
  /** The tags of an answer the native side converted from XML. */
  genre?: PlexTag[];
  director?: PlexTag[];
  writer?: PlexTag[];
  country?: PlexTag[];
  Media?: { Part?: { file?: string }[] }[];
}

export interface PlexHub {
  type?: string;
  sectionId?: number | string;
  librarySectionID?: number | string;
  Metadata?: PlexMetadataItem[];
  Directory?: PlexMetadataItem[];
}

/** A body that was neither JSON nor readable XML, as text. */
export interface RawServerAnswer {
  _raw: string;
}

export interface MetadataAnswer {
  MediaContainer: {
    size?: number;
    totalSize?: number;
    offset?: number;
    Metadata?: PlexMetadataItem[];
  };
}

export interface ShowListAnswer {
  MediaContainer: {
    size?: number;
    totalSize?: number;
    offset?: number;
    Directory?: PlexMetadataItem[];
  };
}

export interface SearchAnswer {
  MediaContainer: { Hub?: PlexHub[] };
}

// ---------------------------------------------------------------------------------------------
// The 38 commands: name → arguments → answer. Optional arguments may be left out or sent as null.

export interface Commands {
  // Local state, logs and diagnostics.
  get_settings: { args: NoArgs; answer: SettingsDocument };
  save_settings: { args: { settings: SettingsDocumentPatch }; answer: null };
  get_logs_directory_path: { args: NoArgs; answer: string };
  test_mapping: { args: { serverId: string; plexRoot: string; localRoot: string }; answer: MappingTestResult };
  generate_mappings_checksum_cmd: { args: { serverId: string; mappings: PathMappingDto[] }; answer: string };
  load_show_mapping_cache: { args: { serverId: string; libraryId: string }; answer: ShowMappingCache | null };
  save_show_mapping_cache: {
    args: { serverId: string; libraryId: string; cache: ShowMappingCache };
    answer: null;
  };
  invalidate_show_mapping_cache: { args: { serverId: string; libraryId: string }; answer: null };
  clear_all_show_mapping_caches: { args: NoArgs; answer: null };
  get_cache_directory_path: { args: NoArgs; answer: string };
  export_diagnostic_bundle: { args: NoArgs; answer: string };
  export_diagnostic_bundle_zip: { args: { targetPath: string }; answer: string };
  export_preview_snapshot: { args: { snapshot: JsonValue }; answer: string };

  // Rename engine.
  compute_movie_destinations: { args: { request: MovieDestinationRequest }; answer: MovieDestination[] };
  sanitize_filename_cmd: { args: { filename: string; settings: CharacterReplacement }; answer: string };
  preview_video_renames: { args: { request: PreviewRenamesRequest }; answer: PreviewResult };
  apply_video_renames: { args: { request: ApplyRenamesRequest }; answer: RenameResult };
  preview_renames: { args: { request: PreviewRenamesRequest }; answer: PreviewResult };
  apply_renames: { args: { request: ApplyRenamesRequest }; answer: RenameResult };
  undo_last_rename: { args: NoArgs; answer: RenameResult };
  cleanup_empty_folders: { args: { request: CleanupEmptyFoldersRequest }; answer: CleanupResult };

  // Media-server client.
  list_libraries: { args: { server: string; token?: string | null }; answer: LibrarySection[] };
  fetch_library_content: {
    args: { server: string; libraryKey: string; token?: string | null; start?: number | null; size?: number | null };
    answer: MetadataAnswer | string;
  };
  fetch_tv_shows: {
    args: {
      server: string;
      libraryKey: string;
      token?: string | null;
      start?: number | null;
      size?: number | null;
      query?: string | null;
    };
    answer: ShowListAnswer | RawServerAnswer;
  };
  fetch_show_episodes: {
    args: { server: string; showRatingKey: string; token?: string | null; start?: number | null; size?: number | null };
    answer: MetadataAnswer | RawServerAnswer;
  };
  fetch_collections: { args: { server: string; libraryKey: string; token?: string | null }; answer: JsonValue };
  fetch_collection_items: {
    args: { server: string; collectionRatingKey: string; token?: string | null };
    answer: JsonValue;
  };
  search_content: {
    args: { server: string; query: string; sectionId?: number | null; limit?: number | null; token?: string | null };
    answer: SearchAnswer | RawServerAnswer;
  };
  fetch_plex_image: {
    args: { serverUrl: string; imagePath: string; token?: string | null };
    /** "data:image/jpeg;base64,…" */
    answer: string;
  };

  // Discovery and sign-in.
  plex_discover: { args: { hints?: string[] | null }; answer: DiscoveredServer[] };
  plex_scan_subnet: {
    args: {
      timeoutMs?: number | null;
      maxHosts?: number | null;
      includeHttps?: boolean | null;
      runId?: string | null;
      hosts?: string[] | null;
      port?: number | null;
    };
    answer: ScanHostResult[];
  };
  plex_login: { args: NoArgs; answer: PinLoginStart };
  plex_login_status: { args: NoArgs; answer: LoginStatus };
  plex_logout: { args: NoArgs; answer: null };
  secure_get_token: { args: NoArgs; answer: string | null };
  secure_save_token: { args: { token: string }; answer: null };
  secure_clear_token: { args: NoArgs; answer: null };

  write_text_file: { args: { path: string; contents: string }; answer: null };
}

/** A command that reads no argument of the page's. */
export type NoArgs = Record<string, never>;

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandAnswer<K extends CommandName> = Commands[K]["answer"];

/** The arguments may be left out only when the command requires none. */
export type CommandArgsParameter<K extends CommandName> =
  RequiredKeys<CommandArgs<K>> extends never ? [args?: CommandArgs<K>] : [args: CommandArgs<K>];

export interface Events {
  scan_progress: ScanProgressEvent;
}
export type EventName = keyof Events;
export type EventPayload<E extends EventName> = Events[E];

// ---------------------------------------------------------------------------------------------
// The same arguments as the native side reads them, as data: the kind of each argument, "?" for
// an optional one. The page's tests compare this with the native command table, and the checks
// below keep it in step with `Commands` at compile time.

type ArgumentKind =
  | "text"
  | "texts"
  | "json"
  | "u64"
  | "i32"
  | "u16"
  | "bool"
  | "ShowMappingCache"
  | "PathMappingDto[]"
  | "CharacterReplacement"
  | "MovieDestinationRequest"
  | "PreviewRenamesRequest"
  | "ApplyRenamesRequest"
  | "CleanupEmptyFoldersRequest";

const text = "text";
const optionalText = "text?";

export const commandArguments = {
  get_settings: {},
  save_settings: { settings: "json" },
  get_logs_directory_path: {},
  test_mapping: { serverId: text, plexRoot: text, localRoot: text },
  generate_mappings_checksum_cmd: { serverId: text, mappings: "PathMappingDto[]" },
  load_show_mapping_cache: { serverId: text, libraryId: text },
  save_show_mapping_cache: { serverId: text, libraryId: text, cache: "ShowMappingCache" },
  invalidate_show_mapping_cache: { serverId: text, libraryId: text },
  clear_all_show_mapping_caches: {},
  get_cache_directory_path: {},
  export_diagnostic_bundle: {},
  export_diagnostic_bundle_zip: { targetPath: text },
  export_preview_snapshot: { snapshot: "json" },
  compute_movie_destinations: { request: "MovieDestinationRequest" },
  sanitize_filename_cmd: { filename: text, settings: "CharacterReplacement" },
  preview_video_renames: { request: "PreviewRenamesRequest" },
  apply_video_renames: { request: "ApplyRenamesRequest" },
  preview_renames: { request: "PreviewRenamesRequest" },
  apply_renames: { request: "ApplyRenamesRequest" },
  undo_last_rename: {},
  cleanup_empty_folders: { request: "CleanupEmptyFoldersRequest" },
  list_libraries: { server: text, token: optionalText },
  fetch_library_content: { server: text, libraryKey: text, token: optionalText, start: "u64?", size: "u64?" },
  fetch_tv_shows: {
    server: text,
    libraryKey: text,
    token: optionalText,
    start: "u64?",
    size: "u64?",
    query: optionalText,
  },
  fetch_show_episodes: { server: text, showRatingKey: text, token: optionalText, start: "u64?", size: "u64?" },
  fetch_collections: { server: text, libraryKey: text, token: optionalText },
  fetch_collection_items: { server: text, collectionRatingKey: text, token: optionalText },
  search_content: { server: text, query: text, sectionId: "i32?", limit: "u64?", token: optionalText },
  fetch_plex_image: { serverUrl: text, imagePath: text, token: optionalText },
  plex_discover: { hints: "texts?" },
  plex_scan_subnet: {
    timeoutMs: "u64?",
    maxHosts: "u64?",
    includeHttps: "bool?",
    runId: optionalText,
    hosts: "texts?",
    port: "u16?",
  },
  plex_login: {},
  plex_login_status: {},
  plex_logout: {},
  secure_get_token: {},
  secure_save_token: { token: text },
  secure_clear_token: {},
  write_text_file: { path: text, contents: text },
} as const satisfies { [K in CommandName]: { [arg: string]: ArgumentKind | `${ArgumentKind}?` } };

/** The fields of each record, in the native side's declared order (checked against it by the tests). */
export const recordFields = {
  PathMappingDto: ["serverId", "plexRoot", "localRoot", "platform"],
  ShowMappingData: [
    "isMapped",
    "location",
    "lastChecked",
    "posterUrl",
    "cachedPosterUrl",
    "year",
    "genre",
    "studio",
    "creators",
    "yearsRunning",
  ],
  ShowMappingCache: ["lastUpdated", "mappingsChecksum", "shows"],
  MappingTestResult: ["ok", "exists", "writable", "details"],
  RenameOperation: ["operation_type", "original_path", "new_path", "backup_path", "operation_id"],
  ApplyRenamesRequest: ["operations", "server_id", "_settings"],
  PreviewRenamesRequest: ["library_id", "scope", "settings", "server_id"],
  MovieDestinationItem: ["rating_key", "original_path", "base_name", "title", "year"],
  MovieDestinationRequest: ["settings", "library_roots", "items"],
  CleanupEmptyFoldersRequest: ["server_id", "original_paths"],
  CharacterReplacement: ["separators", "quotes", "wildcards", "brackets", "general"],
  RenameResult: ["success", "operations_applied", "operations_failed", "rollback_log_path", "errors"],
  PreviewResult: ["video_operations", "subtitle_operations", "warnings", "blocking_errors", "missing_files"],
  MovieDestination: ["rating_key", "proposed"],
  CleanupResult: ["removed_directories", "errors"],
  LibrarySection: ["key", "type", "title", "roots"],
  DiscoveredServer: ["name", "address", "machineIdentifier", "owned"],
  ScanHostResult: ["ip", "address", "reachable", "is_plex", "name", "details"],
  ScanProgressEvent: ["run_id", "result"],
  LoginStatus: ["status", "token"],
  PinLoginStart: ["status", "code", "client_id", "auth_url"],
} as const;

// Compile-time checks: the data above and the types agree key for key.

type RequiredKeys<T> = { [K in keyof T]-?: {} extends Pick<T, K> ? never : K }[keyof T];
type KindType = {
  text: string;
  texts: string[];
  json: unknown; // any JSON value: the page's own type may be narrower
  u64: number;
  i32: number;
  u16: number;
  bool: boolean;
  ShowMappingCache: ShowMappingCache;
  "PathMappingDto[]": PathMappingDto[];
  CharacterReplacement: CharacterReplacement;
  MovieDestinationRequest: MovieDestinationRequest;
  PreviewRenamesRequest: PreviewRenamesRequest;
  ApplyRenamesRequest: ApplyRenamesRequest;
  CleanupEmptyFoldersRequest: CleanupEmptyFoldersRequest;
};
type KindOf<S> = S extends `${infer K}?` ? K : S;
type ArgsAgree<A, S> = string extends keyof A
  ? [keyof S] extends [never]
    ? true
    : false
  : [keyof A] extends [keyof S]
  ? [keyof S] extends [keyof A]
    ? [RequiredKeys<A>] extends [{ [K in keyof S]: S[K] extends `${string}?` ? never : K }[keyof S]]
      ? [{ [K in keyof S]: S[K] extends `${string}?` ? never : K }[keyof S]] extends [RequiredKeys<A>]
        ? { [K in keyof A & keyof S]-?: Exclude<A[K], undefined | null> extends KindType[KindOf<S[K]> & keyof KindType] ? true : false }[keyof A & keyof S] extends true
          ? true
          : false
        : false
      : false
    : false
  : false;
type ArgsMismatch = {
  [K in CommandName]: ArgsAgree<CommandArgs<K>, (typeof commandArguments)[K]> extends true ? never : K;
}[CommandName];
type FieldsMismatch<T, L extends readonly string[]> = [keyof T] extends [L[number]]
  ? [L[number]] extends [keyof T]
    ? never
    : Exclude<L[number], keyof T>
  : Exclude<keyof T, L[number]>;
type RecordTypes = {
  PathMappingDto: PathMappingDto;
  ShowMappingData: ShowMappingData;
  ShowMappingCache: ShowMappingCache;
  MappingTestResult: MappingTestResult;
  RenameOperation: RenameOperation;
  ApplyRenamesRequest: ApplyRenamesRequest;
  PreviewRenamesRequest: PreviewRenamesRequest;
  MovieDestinationItem: MovieDestinationItem;
  MovieDestinationRequest: MovieDestinationRequest;
  CleanupEmptyFoldersRequest: CleanupEmptyFoldersRequest;
  CharacterReplacement: CharacterReplacement;
  RenameResult: RenameResult;
  PreviewResult: PreviewResult;
  MovieDestination: MovieDestination;
  CleanupResult: CleanupResult;
  LibrarySection: LibrarySection;
  DiscoveredServer: DiscoveredServer;
  ScanHostResult: ScanHostResult;
  ScanProgressEvent: ScanProgressEvent;
  LoginStatus: LoginStatus;
  PinLoginStart: PinLoginStart;
};
type RecordMismatch = {
  [R in keyof RecordTypes]: FieldsMismatch<RecordTypes[R], (typeof recordFields)[R]> extends never ? never : R;
}[keyof RecordTypes];
// A name in an error below is a command or record whose data and type disagree.
export const argumentsAgree: [ArgsMismatch] extends [never] ? true : ArgsMismatch = true;
export const recordsAgree: [RecordMismatch] extends [never] ? true : RecordMismatch = true;

export interface Bridge {
  /** Calls a command; resolves with its JSON answer, rejects with its error text. */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to a named event; resolves with the function that unsubscribes. */
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn>;
  /** Folder or file picker: the chosen path(s), or null when the user cancels. */
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  /** Save dialog: the chosen path, or null when the user cancels. */
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
  /** Native message box; resolves when it closes. */
  message(text: string): Promise<void>;
  /** Native OK/Cancel box. */
  confirm(text: string): Promise<boolean>;
  /** Opens the file manager at the folder holding the path(s), with the item selected. */
  revealItemInDir(path: string | string[]): Promise<void>;
  setTitle(title: string): Promise<void>;
}

/** What the shell puts on the window before any page script runs. */
export interface NativeIpc {
  call(name: string, args?: unknown): Promise<unknown>;
  onEvent(sink: (name: string, payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __kestrova_ipc?: NativeIpc;
  }
}

/** The bridge over the shell's message channel. Shell operations carry the "shell:" prefix. */
export function createNativeBridge(ipc: NativeIpc): Bridge {
  const handlers = new Map<number, { event: string; handler: (e: ShellEvent<unknown>) => void }>();
  let stopSink: (() => void) | null = null;

  const deliver = (name: string, payload: unknown) => {
    for (const [id, entry] of [...handlers]) {
      if (entry.event !== name) continue;
      try {
        entry.handler({ event: name, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  };

  return {
    invoke<T>(command: string, args: Record<string, unknown> = {}) {
      return ipc.call(command, args) as Promise<T>;
    },
    async listen<T>(event: string, handler: (e: ShellEvent<T>) => void) {
      if (!stopSink) stopSink = ipc.onEvent(deliver);
      const id = (await ipc.call("shell:event.listen", { event })) as number;
      handlers.set(id, { event, handler: handler as (e: ShellEvent<unknown>) => void });
      let done = false;
      return () => {
        if (done) return;
        done = true;
        handlers.delete(id);
        ipc.call("shell:event.unlisten", { event, id }).catch(() => {});
      };
    },
    async openDialog(options) {
      return (await ipc.call("shell:dialog.open", options)) as string | string[] | null;
    },
    async saveDialog(options) {
      return (await ipc.call("shell:dialog.save", options)) as string | null;
    },
    async message(text) {
      await ipc.call("shell:dialog.message", { message: text });
    },
    async confirm(text) {
      return (await ipc.call("shell:dialog.confirm", { message: text })) === true;
    },
    async revealItemInDir(path) {
      await ipc.call("shell:opener.reveal_item", Array.isArray(path) ? { paths: path } : { path });
    },
    async setTitle(title) {
      await ipc.call("shell:window.set_title", { title });
    },
  };
}

/** The error of every call when the page runs outside the window. */
export const NATIVE_UNAVAILABLE = "The native side is not available";

/** Used when the page runs outside the window (a plain browser): every call fails plainly. */
function createAbsentBridge(): Bridge {
  const absent = () => Promise.reject(NATIVE_UNAVAILABLE);
  return {
    invoke: absent,
    listen: absent,
    openDialog: absent,
    saveDialog: absent,
    message: absent,
    confirm: absent,
    revealItemInDir: absent,
    setTitle: absent,
  };
}

let current: Bridge | null = null;

function bridge(): Bridge {
  if (!current) {
    const ipc = typeof window !== "undefined" ? window.__kestrova_ipc : undefined;
    current = ipc ? createNativeBridge(ipc) : createAbsentBridge();
  }
  return current;
}

/** Replaces the door (tests); returns a function that puts the previous one back. */
export function setBridge(replacement: Bridge): () => void {
  const previous = current;
  current = replacement;
  return () => {
    current = previous;
  };
}

/**
 * Calls a command by name. The name picks the arguments the command reads and the shape of its
 * answer, so a misspelt argument or a wrong reading of the answer does not compile.
 */
export function invoke<K extends CommandName>(command: K, ...args: CommandArgsParameter<K>): Promise<CommandAnswer<K>> {
  return bridge().invoke<CommandAnswer<K>>(command, args[0] as Record<string, unknown> | undefined);
}

/** Subscribes to an event of the native side; the handler gets its payload as typed data. */
export function listen<E extends EventName>(event: E, handler: (e: ShellEvent<EventPayload<E>>) => void) {
  return bridge().listen<EventPayload<E>>(event, handler);
}
export const openDialog = (options: OpenDialogOptions) => bridge().openDialog(options);
export const saveDialog = (options: SaveDialogOptions) => bridge().saveDialog(options);
export const message = (text: string) => bridge().message(text);
export const confirm = (text: string) => bridge().confirm(text);
export const revealItemInDir = (path: string | string[]) => bridge().revealItemInDir(path);
export const setTitle = (title: string) => bridge().setTitle(title);
