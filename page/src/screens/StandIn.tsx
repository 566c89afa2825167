// The frame of a screen that is not built yet: says so, and keeps a little state of its own so
// one can see the screen stays mounted below the settings.
import { useState, type ReactNode } from "react";

export function StandIn({ children }: { children?: ReactNode }) {
  const [count, setCount] = useState(0);
  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-4 px-6 py-8">
      {children}
      <div className="flex items-center justify-between rounded-lg border border-dashed border-neutral-700 px-4 py-3 text-sm text-neutral-400">
        <span>This screen is still being built.</span>
        <button
          type="button"
          data-testid="stand-in-counter"
          className="rounded-md border border-neutral-700 px-2 py-1 text-neutral-200 hover:border-cyan-500"
          onClick={() => setCount((n) => n + 1)}
        >
          Clicked {count} times
        </button>
      </div>
    </div>
  );
}

export function ErrorBox({ text }: { text: string }) {
  return (
    <div role="alert" className="rounded-md border border-red-800 bg-red-900/30 px-4 py-3 text-sm text-red-300">
      {text}
    </div>
  );
}
