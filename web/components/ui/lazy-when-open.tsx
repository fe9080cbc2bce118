"use client";

import { lazy, Suspense, useState, type ComponentType } from "react";

/**
 * A dialog component that loads the first time it is opened: until then it
 * renders nothing and its code (and the primitives it needs) stays unfetched.
 * Once loaded it stays mounted, so that it can close the way it opened.
 */
export function lazyWhenOpen<P extends { open: boolean }>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Loaded = lazy(() => load().then((component) => ({ default: component })));
  return function WhenOpen(props: P) {
    const [opened, setOpened] = useState(props.open);
    if (props.open && !opened) setOpened(true);
    if (!opened) return null;
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  };
}
