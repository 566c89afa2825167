import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page is served from the executable; keep every asset a file of its own, no inline data.
    assetsInlineLimit: 0,
    target: "es2022",
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    // Logic runs in plain Node; component tests say "@vitest-environment jsdom" at their top.
    environment: "node",
    setupFiles: ["src/test/setup.ts"],
    // Only a guard against a hang: the machine is shared, so a busy moment must not fail a test.
    testTimeout: 30_000,
    benchmark: { include: ["src/**/*.bench.ts"] },
  },
});
