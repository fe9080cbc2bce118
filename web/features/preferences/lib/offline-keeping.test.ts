import { describe, expect, it } from "vitest";
import { formatSize, limitChoices } from "./offline-keeping";

describe("sizes for the offline labels", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KiB"],
    [3.5 * 1024 * 1024, "3.5 MiB"],
    [12.34 * 1024 * 1024, "12 MiB"],
    [1024 ** 3, "1 GiB"],
    [1.25 * 1024 ** 3, "1.3 GiB"],
    [10 * 1024 ** 4, "10 TiB"],
    [-5, "0 B"],
  ])("%d bytes read %s, with a point and no grouping in every locale", (bytes, label) => {
    expect(formatSize(bytes)).toBe(label);
  });

  it("offers the present limit among the choices when it is none of them", () => {
    expect(limitChoices(1024).map((choice) => choice.value)).toEqual([256, 512, 1024, 2048, 5120, 10240]);
    expect(limitChoices(3000).map((choice) => choice.label)).toEqual([
      "256 MiB",
      "512 MiB",
      "1 GiB",
      "2 GiB",
      "2.9 GiB",
      "5 GiB",
      "10 GiB",
    ]);
  });
});
