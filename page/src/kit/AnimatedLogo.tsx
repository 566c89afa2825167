// The product logo, drawn by its outlines first and then filled, shape by shape.
import { useEffect, useState, type CSSProperties } from "react";

interface Shape {
  outline: number; // the outline's length, in the units of its dash pattern
  width: number; // 0: no outline
  fill: string;
  draw: (props: Record<string, unknown>) => React.ReactElement;
}

// Four segment-style digits on the plate: each a path of filled bars.
const digit = (x: number, bars: string) => (props: Record<string, unknown>) => {
  const seg: Record<string, string> = {
    a: `M${x + 3} 230h14v4h-14z`,
    b: `M${x + 17} 234h4v10h-4z`,
    c: `M${x + 17} 246h4v10h-4z`,
    d: `M${x + 3} 256h14v4h-14z`,
    e: `M${x - 1} 246h4v10h-4z`,
    f: `M${x - 1} 234h4v10h-4z`,
    g: `M${x + 3} 243h14v4h-14z`,
  };
  return <path {...props} d={[...bars].map((s) => seg[s]).join("")} />;
};

const SHAPES: Shape[] = [
  { outline: 504.755, width: 8, fill: "#4a5568", draw: (p) => <circle {...p} cx="128" cy="108" r="80" /> },
  { outline: 272.177, width: 6, fill: "#2d3748", draw: (p) => <circle {...p} cx="128" cy="96" r="43" /> },
  { outline: 177.929, width: 8, fill: "#48bb78", draw: (p) => <circle {...p} cx="128" cy="96" r="28" /> },
  { outline: 84.641, width: 6, fill: "none", draw: (p) => <path {...p} d="M98 152q30 22 60 0" strokeLinecap="round" /> },
  { outline: 111.68, width: 8, fill: "#4a5568", draw: (p) => <rect {...p} x="28" y="86" width="20" height="40" rx="6" /> },
  { outline: 111.68, width: 8, fill: "#4a5568", draw: (p) => <rect {...p} x="208" y="86" width="20" height="40" rx="6" /> },
  { outline: 196.241, width: 8, fill: "#4a5568", draw: (p) => <rect {...p} x="104" y="186" width="48" height="34" /> },
  { outline: 352.801, width: 8, fill: "#a0aec0", draw: (p) => <rect {...p} x="60" y="220" width="136" height="48" rx="6" /> },
  { outline: 157.134, width: 0, fill: "#000", draw: digit(76, "abdeg") },
  { outline: 159.989, width: 0, fill: "#000", draw: digit(104, "abcdef") },
  { outline: 159.989, width: 0, fill: "#000", draw: digit(132, "abdeg") },
  { outline: 159.989, width: 0, fill: "#000", draw: digit(160, "acdefg") },
];

export function AnimatedLogo({ className = "h-20 w-auto" }: { className?: string }) {
  const [active, setActive] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setActive(true), 50);
    return () => clearTimeout(timer);
  }, []);

  return (
    <svg
      viewBox="0 0 256 280"
      role="img"
      aria-label="Kestrova"
      className={`kestrova-logo ${active ? "active" : ""} ${className}`}
      data-testid="animated-logo"
    >
      {SHAPES.map((shape, i) =>
        shape.draw({
          key: i,
          pathLength: shape.outline,
          fill: shape.fill,
          stroke: shape.width ? "#000" : "none",
          strokeWidth: shape.width || undefined,
          style: {
            "--outline": shape.outline,
            "--outline-delay": `${(i * 0.12).toFixed(2)}s`,
            "--fill-delay": `${(0.8 + i * 0.1).toFixed(2)}s`,
          } as CSSProperties,
        }),
      )}
    </svg>
  );
}
