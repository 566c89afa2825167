import { useEffect, useState } from "react";
import { invoke } from "../bridge";
import { describeNativeStatus, type NativeStatus } from "./nativeStatus";

// Placeholder until the real screens arrive: shows that the page runs and reaches the native side.
export function AppRoot() {
  const [status, setStatus] = useState<NativeStatus>({ state: "checking" });

  useEffect(() => {
    let live = true;
    invoke("get_logs_directory_path")
      .then((path) => live && setStatus({ state: "answered", detail: path }))
      .catch((error: unknown) => live && setStatus({ state: "failed", detail: String(error) }));
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="flex min-h-screen min-w-[1300px] flex-col items-center justify-center gap-6 bg-slate-900 text-slate-100">
      <img src="/kestrova.svg" alt="" width={128} height={128} />
      <h1 className="text-4xl font-semibold tracking-tight">kestrova</h1>
      <p className="text-slate-400">Version 0.1.0</p>
      <p data-native-status={status.state} className="rounded-md bg-slate-800 px-4 py-2 font-mono text-sm">
        {describeNativeStatus(status)}
      </p>
    </main>
  );
}
