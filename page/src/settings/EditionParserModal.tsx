// Switches the edition parsers on and off. Each switch and each "Select All" / "Deselect All" is at
// once an edit of the overlay's working copy; closing this dialog never undoes it, the overlay's
// own Save & Close or close decides what is kept.
import { useState } from "react";
import { confirm } from "../base/bridge";
import { CloseIcon } from "../kit/icons";
import { actionButton } from "./GeneralTab";
import type { EditionParser } from "../base/settingsModel";
import { CLOSE_TITLE, LabelledSwitch, UNSAVED_QUESTION } from "./panels";

const GROUPS = [
  { category: "content", title: "Content Editions" },
  { category: "technical", title: "Technical Editions" },
] as const;

interface Props {
  isOpen: boolean;
  onClose: () => void;
  parsers: EditionParser[];
  onChange: (parsers: EditionParser[]) => void;
}

export function EditionParserModal(props: Props) {
  return props.isOpen ? <EditionParserDialog {...props} /> : null;
}

function EditionParserDialog({ onClose, parsers, onChange }: Props) {
  const [asking, setAsking] = useState(false);

  const setEnabled = (pick: (parser: EditionParser) => boolean, enabled: boolean) =>
    onChange(parsers.map((parser) => (pick(parser) ? { ...parser, enabled } : parser)));

  // Cancel, the close button and a click beside the dialog ask first; only "Done" closes at once.
  const cancel = async () => {
    if (asking) return;
    setAsking(true);
    try {
      if (await confirm(UNSAVED_QUESTION)) onClose();
    } catch {
      // the question could not be asked: the dialog stays open
    } finally {
      setAsking(false);
    }
  };

  return (
    <div className="fixed inset-0 z-[55] flex items-center justify-center bg-black/50" onClick={() => void cancel()} data-testid="edition-parsers-backdrop">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="edition-parsers-title"
        onClick={(e) => e.stopPropagation()}
        className="flex max-h-[85vh] w-[min(720px,92vw)] flex-col rounded-xl border border-neutral-700 bg-[var(--bg-secondary)] shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-neutral-700 px-6 py-4">
          <h3 id="edition-parsers-title" className="text-lg font-semibold text-neutral-100">
            Edition Parser Settings
          </h3>
          <button
            type="button"
            title={CLOSE_TITLE}
            onClick={() => void cancel()}
            className="rounded-md border border-neutral-700 p-1.5 text-neutral-200 hover:border-cyan-500"
          >
            <CloseIcon className="h-4 w-4" />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 py-4">
          <p className="mb-4 text-sm text-neutral-300">
            Select which edition parsers to use when detecting editions from filenames. Content editions are typically preferred, while
            technical editions are often less desired for Plex naming.
          </p>
          {GROUPS.map(({ category, title }) => {
            const inGroup = (parser: EditionParser) => parser.category === category;
            return (
              <section key={category} aria-label={title} className="mb-5">
                <div className="mb-2 flex items-center justify-between">
                  <h4 className="text-base font-semibold text-neutral-100">{title}</h4>
                  <div className="flex gap-2">
                    <button type="button" onClick={() => setEnabled(inGroup, true)} className={actionButton}>
                      Select All
                    </button>
                    <button type="button" onClick={() => setEnabled(inGroup, false)} className={actionButton}>
                      Deselect All
                    </button>
                  </div>
                </div>
                <div className="grid grid-cols-2 gap-x-6 gap-y-2 rounded-lg border border-neutral-700 bg-neutral-800/40 p-4">
                  {parsers.filter(inGroup).map((parser) => (
                    <LabelledSwitch
                      key={parser.id}
                      label={parser.name}
                      checked={parser.enabled}
                      onChange={(enabled) => setEnabled((other) => other.id === parser.id, enabled)}
                    />
                  ))}
                </div>
              </section>
            );
          })}
        </div>
        <div className="flex justify-end gap-2 border-t border-neutral-700 px-6 py-3">
          <button type="button" onClick={() => void cancel()} className={actionButton}>
            Cancel
          </button>
          <button
            type="button"
            onClick={onClose}
            className="rounded-md bg-cyan-500 px-3 py-1.5 text-sm font-medium text-neutral-900 hover:bg-cyan-400"
          >
            Done
          </button>
        </div>
      </div>
    </div>
  );
}
