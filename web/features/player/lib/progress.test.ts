import { describe, expect, it, vi } from "vitest";
import { createProgressSaver, type ProgressReport } from "./progress";

function saverWith(answer: (report: ProgressReport) => Promise<number>) {
  const send = vi.fn(answer);
  return { saver: createProgressSaver(send), send };
}

describe("progress saving", () => {
  it("sends one report for two pauses within 4 seconds of playback", async () => {
    const { saver, send } = saverWith(async (r) => r.position);
    saver.track("ep1", 0);
    await saver.save(6.4, 1800.4);
    await saver.save(9.8, 1800.4);
    expect(send).toHaveBeenCalledTimes(1);
    expect(send).toHaveBeenCalledWith({ itemId: "ep1", position: 6, duration: 1800 });
  });

  it("sends nothing near the position the service already has", async () => {
    const { saver, send } = saverWith(async (r) => r.position);
    saver.track("ep1", 600);
    await saver.save(603, null);
    expect(send).not.toHaveBeenCalled();
    await saver.save(606, Number.NaN);
    expect(send).toHaveBeenCalledWith({ itemId: "ep1", position: 606, duration: null });
  });

  it("keeps the service's answer as the last saved position", async () => {
    const { saver, send } = saverWith(async () => 100);
    saver.track("ep1", 0);
    await saver.save(20, null);
    await saver.save(102, null);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it("tries again at the next trigger after a failure", async () => {
    let fail = true;
    const { saver, send } = saverWith(async (r) => {
      if (fail) throw new Error("offline");
      return r.position;
    });
    saver.track("ep1", 0);
    await saver.save(30, null);
    fail = false;
    await saver.save(31, null);
    expect(send).toHaveBeenCalledTimes(2);
    expect(send).toHaveBeenLastCalledWith({ itemId: "ep1", position: 31, duration: null });
  });

  it("sends nothing while no entry is tracked", async () => {
    const { saver, send } = saverWith(async (r) => r.position);
    saver.track(null, 0);
    await saver.save(300, 600);
    expect(send).not.toHaveBeenCalled();
  });
});
