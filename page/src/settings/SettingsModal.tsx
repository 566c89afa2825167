import { ThemeButton } from "../shell/chrome";
import { CloseIcon } from "../shell/icons";

/** The settings overlay: covers the whole window and leaves the screen below running. */
export function SettingsModal({ onClose }: { onClose: () => void }) {
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60" role="presentation">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        className="flex w-[720px] flex-col gap-4 rounded-xl border border-neutral-700 bg-[var(--bg-secondary)] p-6 shadow-2xl"
      >
        <div className="flex items-center justify-between">
          <h2 id="settings-title" className="text-xl font-semibold text-neutral-100">
            Settings
          </h2>
          <div className="flex items-center gap-2">
            <ThemeButton />
            <button
              type="button"
              onClick={onClose}
              aria-label="Close settings"
              className="rounded-md border border-neutral-700 p-1.5 text-neutral-200 hover:border-cyan-500"
            >
              <CloseIcon className="h-4 w-4" />
            </button>
          </div>
        </div>
        <p className="text-sm text-neutral-400">The settings tabs are still being built.</p>
      </div>
    </div>
  );
}
