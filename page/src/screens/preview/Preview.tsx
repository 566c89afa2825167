// The preview screen: the rows of the chosen library (or show) with their proposed paths. The
// data lives in `usePreviewRows`; this file only lays it out.
import type { LibrarySection } from "../../bridge";
import { BackButton, HomeButton, ScreenHeader, SettingsButton, ThemeButton, useWindowTitle } from "../../shell/chrome";
import type { ServerChoice } from "../HomeScreen";
import { PreviewRowList } from "./PreviewRowList";
import { usePreviewRows } from "./usePreviewRows";

export function Preview({ server, library, onBack }: { server: ServerChoice; library: LibrarySection; onBack: () => void }) {
  useWindowTitle("Preview");
  const preview = usePreviewRows(server, library);

  return (
    <div className="min-h-full">
      <ScreenHeader title="Preview">
        <BackButton onBack={onBack} />
        <HomeButton />
        <SettingsButton />
        <ThemeButton />
      </ScreenHeader>
      <p className="px-6 pt-3 text-sm text-neutral-400" data-testid="preview-scope">
        {server.name} · {library.title}
        {preview.currentShow ? ` · ${preview.currentShow.title}` : ""}
      </p>
      <PreviewRowList preview={preview} libraryType={library.type} />
    </div>
  );
}
