// A failure told in a red box.
export function ErrorBox({ text }: { text: string }) {
  return (
    <div role="alert" className="rounded-md border border-red-800 bg-red-900/30 px-4 py-3 text-sm text-red-300">
      {text}
    </div>
  );
}
