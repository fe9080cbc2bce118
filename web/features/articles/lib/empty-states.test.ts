import { describe, expect, it } from "vitest";
import { INVITATIONS, invitationFor } from "./empty-states";

const library = (...types: string[]) =>
  Object.fromEntries(types.map((source_type, i) => [`s${i}`, { source_type }])) as Parameters<typeof invitationFor>[1];

describe("invitationFor", () => {
  it.each([
    ["web", [], null],
    ["web", ["feed"], null],
    ["web", ["web", "podcast"], null],
    ["web", ["newsletter", "social"], INVITATIONS.web],
    ["social", ["web", "feed"], INVITATIONS.social],
    ["social", ["social"], null],
    ["newsletter", ["web"], INVITATIONS.newsletter],
    ["newsletter", ["newsletter"], null],
  ] as const)("%s with subscriptions %j", (kind, types, expected) => {
    expect(invitationFor(kind, library(...types))).toBe(expected);
  });
});
