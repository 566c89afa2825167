// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AnimatedLogo } from "./AnimatedLogo";
import { Radio, Select, Switch } from "./controls";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Select", () => {
  it.each([
    ["numbers when the first option is a number", [{ value: 50, label: "50" }, { value: 100, label: "100" }], 100],
    ["text otherwise", [{ value: "-", label: "Dash" }, { value: "remove", label: "Remove" }], "remove"],
  ])("hands %s", (_case, options, expected) => {
    const onChange = vi.fn();
    render(<Select value={options[0].value} onChange={onChange} options={options as never} aria-label="pick" />);
    fireEvent.change(screen.getByLabelText("pick"), { target: { value: String(expected) } });
    expect(onChange).toHaveBeenCalledWith(expected);
  });
});

describe("Switch", () => {
  function Controlled({ disabled = false, onChange }: { disabled?: boolean; onChange: (v: boolean) => void }) {
    const [on, setOn] = useState(false);
    return (
      <Switch
        checked={on}
        disabled={disabled}
        aria-label="rename subtitles"
        onChange={(v) => {
          onChange(v);
          setOn(v);
        }}
      />
    );
  }

  it("is a switch whose state the click, Space and Enter each turn exactly once", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Controlled onChange={onChange} />);
    const control = screen.getByRole("switch", { name: "rename subtitles" });
    expect(control.getAttribute("aria-checked")).toBe("false");
    await user.click(control);
    expect(control.getAttribute("aria-checked")).toBe("true");
    await user.keyboard(" ");
    expect(control.getAttribute("aria-checked")).toBe("false");
    await user.keyboard("{Enter}");
    expect(control.getAttribute("aria-checked")).toBe("true");
    expect(onChange.mock.calls).toEqual([[true], [false], [true]]);
  });

  it("ignores clicks and keys while disabled", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Controlled disabled onChange={onChange} />);
    const control = screen.getByRole("switch");
    await user.click(control);
    control.focus();
    await user.keyboard(" {Enter}");
    expect(onChange).not.toHaveBeenCalled();
    expect(control.getAttribute("aria-checked")).toBe("false");
  });
});

describe("Radio", () => {
  const options = [
    { value: "none", label: "None" },
    { value: "secure", label: "Secure" },
    { value: "file", label: "File" },
  ];

  it.each([
    ["ArrowRight", "secure", "file"],
    ["ArrowDown", "file", "none"],
    ["ArrowLeft", "none", "file"],
    ["ArrowUp", "secure", "none"],
    ["ArrowRight", "unknown", "none"],
    ["ArrowDown", "unknown", "none"],
    ["ArrowLeft", "unknown", "file"],
    ["ArrowUp", "unknown", "file"],
    [" ", "none", "none"],
  ])("%s from %s chooses %s", (key, value, expected) => {
    const onChange = vi.fn();
    render(<Radio value={value} onChange={onChange} options={options} aria-label="keep sign-in" />);
    const focused = screen.getAllByRole("radio")[0];
    fireEvent.keyDown(focused, { key });
    expect(onChange).toHaveBeenCalledWith(expected);
    expect(screen.getByRole("radiogroup", { name: "keep sign-in" })).toBeTruthy();
  });

  it("marks the option equal to the value, and a click chooses", async () => {
    const onChange = vi.fn();
    render(<Radio value="secure" onChange={onChange} options={options} />);
    expect(screen.getAllByRole("radio").map((r) => r.getAttribute("aria-checked"))).toEqual(["false", "true", "false"]);
    await userEvent.click(screen.getByRole("radio", { name: "File" }));
    expect(onChange).toHaveBeenCalledWith("file");
  });

  it("without options warns and draws nothing", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { container } = render(<Radio value="x" onChange={() => {}} options={[]} />);
    expect(container.innerHTML).toBe("");
    expect(warn).toHaveBeenCalledWith("Radio component: No options provided");
  });
});

describe("AnimatedLogo", () => {
  it("gets the class active 50 ms after it mounts", () => {
    vi.useFakeTimers();
    render(<AnimatedLogo />);
    const logo = screen.getByTestId("animated-logo");
    act(() => void vi.advanceTimersByTime(49));
    expect(logo.classList.contains("active")).toBe(false);
    act(() => void vi.advanceTimersByTime(1));
    expect(logo.classList.contains("active")).toBe(true);
    expect(logo.querySelectorAll("[pathLength]")).toHaveLength(12);
  });
});
