// The page's only door to the native side. Screens import `invoke`, `listen` and the shell
// helpers from here; tests swap the whole door with `setBridge`.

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

/** Used when the page runs outside the window (a plain browser): every call fails plainly. */
function createAbsentBridge(): Bridge {
  const absent = () => Promise.reject("The native side is not available");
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

export const invoke = <T = unknown>(command: string, args?: Record<string, unknown>) =>
  bridge().invoke<T>(command, args);
export const listen = <T = unknown>(event: string, handler: (e: ShellEvent<T>) => void) =>
  bridge().listen<T>(event, handler);
export const openDialog = (options: OpenDialogOptions) => bridge().openDialog(options);
export const saveDialog = (options: SaveDialogOptions) => bridge().saveDialog(options);
export const message = (text: string) => bridge().message(text);
export const confirm = (text: string) => bridge().confirm(text);
export const revealItemInDir = (path: string | string[]) => bridge().revealItemInDir(path);
export const setTitle = (title: string) => bridge().setTitle(title);
