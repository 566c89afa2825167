import { describe, expect, it } from "vitest";
import { createNativeBridge, invoke, setBridge, type Bridge, type NativeIpc } from "./bridge";

// A stand-in for the shell's channel: records calls, answers from a table, delivers events.
function fakeIpc(answers: Record<string, (args: any) => unknown> = {}) {
  const calls: { name: string; args: any }[] = [];
  const sinks = new Set<(name: string, payload: unknown) => void>();
  let nextId = 1;
  const ipc: NativeIpc = {
    async call(name, args) {
      calls.push({ name, args });
      if (name === "shell:event.listen") return nextId++;
      if (name === "shell:event.unlisten") return null;
      const answer = answers[name];
      if (!answer) throw `Command ${name} not found`;
      return answer(args);
    },
    onEvent(sink) {
      sinks.add(sink);
      return () => sinks.delete(sink);
    },
  };
  const emit = (name: string, payload: unknown) => sinks.forEach((sink) => sink(name, payload));
  return { ipc, calls, emit };
}

describe("native bridge", () => {
  it("passes answers through and rejects with the command's error text itself", async () => {
    const { ipc, calls } = fakeIpc({ get_logs_directory_path: () => "/home/u/.local/share/x/logs" });
    const bridge = createNativeBridge(ipc);
    await expect(bridge.invoke("get_logs_directory_path")).resolves.toBe("/home/u/.local/share/x/logs");
    await expect(bridge.invoke("nope", { a: 1 })).rejects.toBe("Command nope not found");
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      ["get_logs_directory_path", {}],
      ["nope", { a: 1 }],
    ]);
  });

  it("hands each event only to the handlers of its name, with the payload as data, until unlistened", async () => {
    const { ipc, calls, emit } = fakeIpc();
    const bridge = createNativeBridge(ipc);
    const seen: string[] = [];
    const stopA = await bridge.listen<{ n: number }>("scan_progress", (e) => seen.push(`a${e.payload.n}`));
    await bridge.listen<{ n: number }>("scan_progress", (e) => seen.push(`b${e.payload.n}`));
    await bridge.listen("other", () => seen.push("other"));
    emit("scan_progress", { n: 1 });
    stopA();
    stopA(); // a second call changes nothing
    emit("scan_progress", { n: 2 });
    expect(seen).toEqual(["a1", "b1", "b2"]);
    expect(calls.filter((c) => c.name === "shell:event.unlisten")).toEqual([
      { name: "shell:event.unlisten", args: { event: "scan_progress", id: 1 } },
    ]);
  });

  it("a throwing handler does not keep the event from the others", async () => {
    const { ipc, emit } = fakeIpc();
    const bridge = createNativeBridge(ipc);
    const seen: unknown[] = [];
    const quiet = console.error;
    console.error = () => {};
    try {
      await bridge.listen("e", () => {
        throw new Error("boom");
      });
      await bridge.listen("e", (e) => seen.push(e.payload));
      emit("e", 'say "hi" \\ </script>');
    } finally {
      console.error = quiet;
    }
    expect(seen).toEqual(['say "hi" \\ </script>']);
  });

  it("maps the shell helpers onto their operations", async () => {
    const answers = {
      "shell:dialog.open": () => "/media/movies",
      "shell:dialog.save": () => null,
      "shell:dialog.message": () => null,
      "shell:dialog.confirm": () => false,
      "shell:opener.reveal_item": () => null,
      "shell:window.set_title": () => null,
    };
    const { ipc, calls } = fakeIpc(answers);
    const bridge = createNativeBridge(ipc);
    expect(await bridge.openDialog({ directory: true, multiple: false })).toBe("/media/movies");
    expect(await bridge.saveDialog({ defaultPath: "kestrova-settings.json" })).toBeNull();
    await bridge.message("Done");
    expect(await bridge.confirm("Sure?")).toBe(false);
    await bridge.revealItemInDir("/logs");
    await bridge.revealItemInDir(["/a", "/b"]);
    await bridge.setTitle("Kestrova — Home");
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      ["shell:dialog.open", { directory: true, multiple: false }],
      ["shell:dialog.save", { defaultPath: "kestrova-settings.json" }],
      ["shell:dialog.message", { message: "Done" }],
      ["shell:dialog.confirm", { message: "Sure?" }],
      ["shell:opener.reveal_item", { path: "/logs" }],
      ["shell:opener.reveal_item", { paths: ["/a", "/b"] }],
      ["shell:window.set_title", { title: "Kestrova — Home" }],
    ]);
  });
});

describe("replacing the door", () => {
  it("routes the module functions to the replacement and puts the old one back", async () => {
    const fake = { invoke: async (name: string, args: unknown) => `fake:${name}:${JSON.stringify(args)}` } as unknown as Bridge;
    const restore = setBridge(fake);
    await expect(invoke("get_logs_directory_path")).resolves.toBe("fake:get_logs_directory_path:undefined");
    await expect(invoke("secure_save_token", { token: "t" })).resolves.toBe('fake:secure_save_token:{"token":"t"}');
    restore();
    // Outside the window there is no channel: calls fail plainly instead of hanging.
    await expect(invoke("get_logs_directory_path")).rejects.toBe("The native side is not available");
  });
});
