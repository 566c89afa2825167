// A stand-in for the native side in the page's unit tests: answers commands from a table,
// records every call, and can be told to fail.
import { afterEach } from "vitest";
import { setBridge, type Bridge, type ShellEvent } from "../base/bridge";

export type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

export interface FakeBridge {
  calls: { name: string; args: Record<string, unknown> | undefined }[];
  titles: string[];
  messages: string[];
  emit(event: string, payload: unknown): void;
  /** How many handlers are subscribed to `event` now. */
  listeners(event: string): number;
  callsOf(name: string): (Record<string, unknown> | undefined)[];
}

let restore: (() => void) | null = null;
afterEach(() => {
  restore?.();
  restore = null;
});

/**
 * Installs the fake door for one test. A command missing from `answers` fails as the native side
 * would; `shell` replaces shell operations (the folder picker, say).
 */
export function installFakeBridge(answers: Record<string, Answer> = {}, shell: Partial<Bridge> = {}): FakeBridge {
  const handlers = new Map<number, { event: string; handler: (e: ShellEvent<unknown>) => void }>();
  let nextId = 1;
  const fake: FakeBridge = {
    calls: [],
    titles: [],
    messages: [],
    emit(event, payload) {
      for (const [id, entry] of handlers) if (entry.event === event) entry.handler({ event, id, payload });
    },
    listeners(event) {
      return [...handlers.values()].filter((entry) => entry.event === event).length;
    },
    callsOf(name) {
      return fake.calls.filter((c) => c.name === name).map((c) => c.args);
    },
  };
  const bridge: Bridge = {
    async invoke<T>(name: string, args?: Record<string, unknown>) {
      fake.calls.push({ name, args });
      if (!(name in answers)) throw `Command ${name} not found`;
      const answer = answers[name];
      return (typeof answer === "function" ? await answer(args) : answer) as T;
    },
    async listen<T>(event: string, handler: (e: ShellEvent<T>) => void) {
      const id = nextId++;
      handlers.set(id, { event, handler: handler as (e: ShellEvent<unknown>) => void });
      return () => void handlers.delete(id);
    },
    openDialog: async () => null,
    saveDialog: async () => null,
    message: async (text) => void fake.messages.push(text),
    confirm: async () => false,
    revealItemInDir: async () => {},
    setTitle: async (title) => void fake.titles.push(title),
    ...shell,
  };
  restore?.();
  restore = setBridge(bridge);
  return fake;
}
