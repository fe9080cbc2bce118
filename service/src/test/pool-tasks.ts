/** Tasks for the worker pool's own tests: each shows one way a job can end. */
export const tasks = {
  echo: (input: { text: string }) => ({ text: input.text, thread: process.pid }),
  /** A synchronous loop that never ends: only terminating its thread stops it. */
  spin: (_: null) => {
    for (;;);
  },
  fail: (message: string) => {
    throw new Error(message);
  },
  /** Keeps allocating until the thread's heap limit ends it. */
  hoard: (_: null) => {
    const kept: number[][] = [];
    for (;;) kept.push(new Array(1_000_000).fill(1));
  },
};
