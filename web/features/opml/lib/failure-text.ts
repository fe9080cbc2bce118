/** The error's own message when it has one, else the screen's wording for the failure. */
export function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}
