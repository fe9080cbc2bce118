import { describe, expect, it } from "vitest";
import { newEmailProblem } from "./email-change";

describe("newEmailProblem", () => {
  it.each([
    ["", "Please enter a new email"],
    ["   ", "Please enter a new email"],
    ["ada@example.com", "Please enter a different email address"],
    ["  ADA@Example.com ", "Please enter a different email address"],
    ["ada.l@example.com", null],
  ])("%j → %s", (entered, problem) => {
    expect(newEmailProblem("ada@example.com", entered)).toBe(problem);
  });
});
