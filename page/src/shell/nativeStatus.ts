export type NativeStatus =
  | { state: "checking" }
  | { state: "answered"; detail: string }
  | { state: "failed"; detail: string };

export function describeNativeStatus(status: NativeStatus): string {
  switch (status.state) {
    case "checking":
      return "Reaching the native side…";
    case "answered":
      return `Native side ready · logs folder: ${status.detail}`;
    case "failed":
      // A command that answers with an error still proves the channel works.
      return `Native side ready · ${status.detail}`;
  }
}
