/**
 * Why a new address cannot be used, or null when it can. Addresses differ
 * only in more than case and surrounding spaces: the service compares them
 * without either, so anything less would be refused there after a code went
 * out for nothing.
 */
export function newEmailProblem(current: string, entered: string): string | null {
  const next = entered.trim();
  if (next === "") return "Please enter a new email";
  if (next.toLowerCase() === current.trim().toLowerCase()) return "Please enter a different email address";
  return null;
}
