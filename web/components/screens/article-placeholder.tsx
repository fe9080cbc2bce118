// The skeleton of an article while it loads: the reader shows it while the
// item is fetched, the split pane while the reader's own code arrives.

export function ArticlePlaceholder() {
  return (
    <div
      aria-busy="true"
      aria-label="Loading article"
      className="mx-auto w-full max-w-3xl animate-pulse px-4 py-8 sm:px-8"
    >
      <div className="mb-4 h-9 w-3/4 rounded bg-surface" />
      <div className="mb-8 h-4 w-1/3 rounded bg-surface" />
      {Array.from({ length: 8 }, (_, index) => (
        <div key={index} className="mb-3 h-4 rounded bg-surface" style={{ width: `${92 - (index % 3) * 9}%` }} />
      ))}
    </div>
  );
}
