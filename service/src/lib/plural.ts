/** "1 feed", "2 feeds": a count with its noun, for the messages the service answers with. */
export const plural = (n: number, noun: string) => `${n} ${noun}${n === 1 ? "" : "s"}`;
