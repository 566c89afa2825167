// Each test starts with an empty page: no rendered tree, no stored settings, no global handles.
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { setCurrentPlexToken } from "../base/plexToken";

// findBy and waitFor wait on real work (a fake command's answer, Home's discovery 350 ms after it
// shows, a render of many rows); on a busy machine that can take longer than Testing Library's
// one second. A longer wait costs nothing when things go well and stays below the test timeout.
configure({ asyncUtilTimeout: 10_000 });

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
