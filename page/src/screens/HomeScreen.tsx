import { useState } from "react";
import type { DiscoveredServer } from "../bridge";
import { AnimatedLogo } from "../shell/AnimatedLogo";
import { ScreenHeader, SettingsButton, ThemeButton, useWindowTitle } from "../shell/chrome";
import { ArrowRightIcon, BoltIcon } from "../shell/icons";
import { StandIn } from "./StandIn";

/** The server the page works with, as Home hands it over. */
export type ServerChoice = Pick<DiscoveredServer, "name" | "address"> & Partial<DiscoveredServer>;

/** The record of a typed address: named after its host. */
export function serverFromAddress(address: string): ServerChoice {
  const trimmed = address.trim();
  const host = trimmed.replace(/^https?:\/\//i, "").split(/[:/]/)[0];
  return { name: `Plex (${host})`, address: trimmed, machineIdentifier: null, owned: null };
}

export function HomeScreen({ onSelectServer }: { onSelectServer: (server: ServerChoice) => void }) {
  useWindowTitle("Home");
  const [address, setAddress] = useState("");

  return (
    <div className="min-h-full">
      <ScreenHeader
        title={
          <>
            <BoltIcon className="h-5 w-5 text-cyan-500" />
            Kestrova
          </>
        }
      >
        <SettingsButton />
        <ThemeButton />
      </ScreenHeader>
      <StandIn>
        <section className="flex flex-col items-center gap-2 py-6 text-center">
          <AnimatedLogo className="h-24 w-auto" />
          <h1 className="text-3xl font-semibold text-neutral-100">Welcome</h1>
          <p className="text-neutral-400">Connect to your Plex server to begin.</p>
        </section>
        <form
          className="flex flex-col gap-3 rounded-lg border border-neutral-700 bg-neutral-900 p-4"
          onSubmit={(e) => {
            e.preventDefault();
            if (address.trim()) onSelectServer(serverFromAddress(address));
          }}
        >
          <label className="text-sm text-neutral-200" htmlFor="server-address">
            Server address
          </label>
          <input
            id="server-address"
            value={address}
            onChange={(e) => setAddress(e.target.value)}
            placeholder="192.168.1.132 or http://192.168.1.132:32400"
            className="rounded-md border border-neutral-700 bg-neutral-800 px-3 py-2 text-neutral-100 placeholder:text-neutral-500 focus:outline-none focus:ring-2 focus:ring-cyan-500/50"
          />
          <div className="flex justify-end">
            <button
              type="submit"
              disabled={!address.trim()}
              className="inline-flex items-center gap-2 rounded-md bg-cyan-500 px-4 py-2 text-sm font-medium text-neutral-900 hover:bg-cyan-400 disabled:cursor-not-allowed disabled:opacity-50"
            >
              Continue
              <ArrowRightIcon className="h-4 w-4" />
            </button>
          </div>
        </form>
      </StandIn>
    </div>
  );
}
