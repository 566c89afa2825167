// The page's icons: each on a 24-unit square, drawn in the current text colour, sized by the
// classes its user gives, and hidden from assistive technology.
import type { ReactNode } from "react";

export interface IconProps {
  className?: string;
}

function outline(children: ReactNode) {
  return function Icon({ className = "h-5 w-5" }: IconProps) {
    return (
      <svg
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth={2}
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
        className={className}
      >
        {children}
      </svg>
    );
  };
}

export const BoltIcon = outline(<path d="M13 2 4 14h7l-1 8 9-12h-7z" />);
export const RefreshIcon = outline(
  <>
    <path d="M21 12a9 9 0 1 1-2.64-6.36" />
    <path d="M21 3v6h-6" />
  </>,
);
export const LoginIcon = outline(
  <>
    <path d="M15 3h4a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2h-4" />
    <path d="m10 17 5-5-5-5" />
    <path d="M15 12H3" />
  </>,
);
export const LogoutIcon = outline(
  <>
    <path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4" />
    <path d="m16 17 5-5-5-5" />
    <path d="M21 12H9" />
  </>,
);
export const CogIcon = outline(
  <>
    <circle cx="12" cy="12" r="3" />
    <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />
  </>,
);
export const ServerIcon = outline(
  <>
    <rect x="3" y="3" width="18" height="7" rx="2" />
    <rect x="3" y="14" width="18" height="7" rx="2" />
    <path d="M7 6.5h.01M7 17.5h.01" />
  </>,
);
export const InfoIcon = outline(
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 16v-5M12 8h.01" />
  </>,
);
export const ArrowRightIcon = outline(<path d="M5 12h14m-6-6 6 6-6 6" />);
export const ArrowLeftIcon = outline(<path d="M19 12H5m6-6-6 6 6 6" />);
export const HomeIcon = outline(
  <>
    <path d="m3 11 9-8 9 8" />
    <path d="M5 10v10h5v-6h4v6h5V10" />
  </>,
);
export const SearchIcon = outline(
  <>
    <circle cx="11" cy="11" r="7" />
    <path d="m20 20-4-4" />
  </>,
);
export const CloseIcon = outline(<path d="M18 6 6 18M6 6l12 12" />);
export const CheckIcon = outline(<path d="m5 12 5 5 9-10" />);
export const BadgeCheckIcon = outline(
  <>
    <path d="M12 2.5l2.4 1.8 3-.2 1 2.8 2.6 1.6-.8 2.9.8 2.9-2.6 1.6-1 2.8-3-.2L12 21.5l-2.4-1.8-3 .2-1-2.8L3 15.5l.8-2.9L3 9.7l2.6-1.6 1-2.8 3 .2z" />
    <path d="m8.5 12 2.5 2.5 4.5-5" />
  </>,
);
export const WarningIcon = outline(
  <>
    <path d="M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z" />
    <path d="M12 9v4M12 17h.01" />
  </>,
);
export const ChatIcon = outline(
  <>
    <path d="M14 9a2 2 0 0 1-2 2H6l-3 3V5a2 2 0 0 1 2-2h7a2 2 0 0 1 2 2z" />
    <path d="M18 9h1a2 2 0 0 1 2 2v10l-3-3h-6a2 2 0 0 1-2-2v-1" />
  </>,
);
export const EditIcon = outline(
  <>
    <path d="M11 4H4a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2v-7" />
    <path d="M18.5 2.5a2.1 2.1 0 0 1 3 3L12 15l-4 1 1-4z" />
  </>,
);
export const HelpIcon = outline(
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M9.1 9a3 3 0 0 1 5.8 1c0 2-3 3-3 3M12 17h.01" />
  </>,
);
export const SunIcon = outline(
  <>
    <circle cx="12" cy="12" r="4" />
    <path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4" />
  </>,
);
export const MoonIcon = outline(<path d="M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z" />);

export type StatusFace = "good" | "warning" | "error";
const EYE: Record<StatusFace, string> = { good: "#48BB78", warning: "#EDC315", error: "#EA1818" };

/** The small robot face of a Preview status; its colours are fixed. */
export function StatusFaceIcon({ status, className = "h-5 w-5" }: IconProps & { status: StatusFace }) {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true" className={className}>
      <rect x="1" y="9" width="3" height="6" rx="1" fill="#4A5568" stroke="#000" strokeWidth="0.8" />
      <rect x="20" y="9" width="3" height="6" rx="1" fill="#4A5568" stroke="#000" strokeWidth="0.8" />
      <circle cx="12" cy="12" r="9" fill="#4A5568" stroke="#000" strokeWidth="1" />
      <circle cx="12" cy="10" r="3.2" fill={EYE[status]} stroke="#000" strokeWidth="0.8" />
      <path d="M8.5 15.5q3.5 2.5 7 0" fill="none" stroke="#000" strokeWidth="1" strokeLinecap="round" />
    </svg>
  );
}
