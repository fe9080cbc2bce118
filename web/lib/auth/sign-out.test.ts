import { describe, expect, it } from "vitest";
import { wipeStorage } from "./sign-out";

class MemoryStorage implements Storage {
  private map = new Map<string, string>();
  get length() {
    return this.map.size;
  }
  clear() {
    this.map.clear();
  }
  getItem(key: string) {
    return this.map.get(key) ?? null;
  }
  key(index: number) {
    return [...this.map.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.map.delete(key);
  }
  setItem(key: string, value: string) {
    this.map.set(key, value);
  }
  keys() {
    return [...this.map.keys()].sort();
  }
}

describe("wipeStorage", () => {
  it("keeps only the push store and the window layout", () => {
    const local = new MemoryStorage();
    const session = new MemoryStorage();
    local.setItem("tarvine:push", '{"state":{"desktopIntroduced":true},"version":0}');
    local.setItem("app_layout", "focus");
    local.setItem("theme", "dark");
    local.setItem("tarvine:management-tabs", "{}");
    session.setItem("app_opened", "1");
    session.setItem("__oauth_destination", "/inbox");
    wipeStorage(local, session);
    expect(local.keys()).toEqual(["app_layout", "tarvine:push"]);
    expect(local.getItem("app_layout")).toBe("focus");
    expect(session.keys()).toEqual([]);
  });
});
