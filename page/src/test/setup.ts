// Each test starts with an empty page: no rendered tree, no stored settings, no global handles.
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { setCurrentPlexToken } from "../screens/plexToken";

afterEach(() => {
  setCurrentPlexToken(null);
  if (typeof document === "undefined") return;
  cleanup();
  localStorage.clear();
  sessionStorage.clear();
  document.documentElement.className = "";
  for (const name of ["__goto_home", "__goto_settings", "__initialShow", "kestrova"]) {
    delete (window as unknown as Record<string, unknown>)[name];
  }
});
