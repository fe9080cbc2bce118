// The rows an episode list shows while its episodes, or the code of its rows, load.

export function EpisodePlaceholders({ rows = 4 }: { rows?: number }) {
  return (
    <ul aria-busy="true" aria-label="Loading episodes" className="flex flex-col">
      {Array.from({ length: rows }, (_, i) => (
        <li key={i} className="flex gap-3 border-b border-line py-3">
          <div className="size-14 animate-pulse rounded-lg bg-surface" />
          <div className="flex flex-1 flex-col gap-2">
            <div className="h-4 w-2/3 animate-pulse rounded bg-surface" />
            <div className="h-3 w-1/3 animate-pulse rounded bg-surface" />
          </div>
        </li>
      ))}
    </ul>
  );
}
