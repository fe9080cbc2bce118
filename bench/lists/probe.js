// Runs inside the page (headless Chromium or the desktop program's WebKit): the measurements of
// the article-list benchmark, as functions on window.__listBench. Every time is the page's own
// performance.now(), so the driver's round trips to the page never count. Evaluated as a script,
// more than once: it defines the functions only the first time.
(() => {
  if (window.__listBench) return;

  const LIST = 'section[aria-label="Articles"]';
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  // The frame that shows a change has been produced once a task queued from its animation frame
  // runs: the change is then painted.
  const painted = async () => {
    await frame();
    await new Promise((resolve) => setTimeout(resolve, 0));
    return performance.now();
  };

  /** Resolves with the first truthy answer of `test`, checked at every change of the document. */
  function waitFor(what, test, timeoutMs = 30000) {
    return new Promise((resolve, reject) => {
      const first = test();
      if (first) return resolve(first);
      const observer = new MutationObserver(() => {
        const value = test();
        if (!value) return;
        observer.disconnect();
        clearTimeout(timer);
        resolve(value);
      });
      observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
      const timer = setTimeout(() => {
        observer.disconnect();
        reject(new Error(`${what}: not there after ${timeoutMs} ms`));
      }, timeoutMs);
    });
  }

  const titleLinks = () => [...document.querySelectorAll(`${LIST} article a[href^="/articles/"]`)];
  const rowTitled = (title) => titleLinks().find((link) => link.textContent.trim() === title);
  /** The title link of the `nth` row on screen, the list scrolled to its top. */
  async function rowLink(nth) {
    const list = await waitFor("the article list", () => titleLinks().length > 0 && document.querySelector(LIST));
    list.scrollTop = 0;
    await frame();
    const link = titleLinks()[nth];
    if (!link) throw new Error(`no row ${nth} on screen`);
    return link;
  }
  // The library's article bodies hold their title in lower case, a comma after it.
  const textOf = (link) => `${link.textContent.trim().toLowerCase()},`;
  const readerShows = (text) =>
    [...document.querySelectorAll("[data-reader] [data-remote-content]")].some((body) => body.textContent.includes(text));
  const longTasksSupported = () =>
    typeof PerformanceObserver !== "undefined" && (PerformanceObserver.supportedEntryTypes || []).includes("longtask");

  /**
   * Scrolls `scroller` by `step` px a frame until `done()` says so and times every frame that
   * followed a scroll. Frames where the list could not move (waiting for its next page at the
   * end) are counted apart, not timed. Times that leave the page (frame starts, long tasks) are in
   * ms since the epoch, so the driver can tell what the page's thread ran within them.
   */
  async function scrollFrames(scroller, step, done, stallLimitMs = 30000) {
    const deltas = [];
    const starts = [];
    const longTasks = [];
    const epoch = (time) => performance.timeOrigin + time;
    let observer = null;
    if (longTasksSupported()) {
      observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) longTasks.push({ start: epoch(entry.startTime), ms: entry.duration });
      });
      observer.observe({ type: "longtask" });
    }
    let waiting = 0;
    let maxRows = 0;
    let stalledSince = null;
    let last = await frame();
    let moved = false;
    try {
      for (;;) {
        const now = await frame();
        if (moved) {
          deltas.push(now - last);
          starts.push(epoch(last));
        }
        last = now;
        maxRows = Math.max(maxRows, scroller.querySelectorAll("article").length);
        if (done()) break;
        const before = scroller.scrollTop;
        scroller.scrollTop = before + step;
        moved = scroller.scrollTop !== before;
        if (moved) stalledSince = null;
        else {
          waiting++;
          stalledSince ??= now;
          if (now - stalledSince > stallLimitMs) throw new Error(`the list stopped growing at ${scroller.scrollTop} px`);
        }
      }
    } finally {
      if (observer) {
        for (const entry of observer.takeRecords()) longTasks.push({ start: epoch(entry.startTime), ms: entry.duration });
        observer.disconnect();
      }
    }
    return { deltas, starts, waiting, maxRows, longTasks: observer ? longTasks : null };
  }

  window.__listBench = {
    /** Navigation start to the first list row titled `title` painted; null when it was already there. */
    async firstRows(title) {
      if (rowTitled(title)) return null;
      await waitFor(`a row titled "${title}"`, () => rowTitled(title));
      return painted();
    },

    /** What the page can tell about itself. */
    environment() {
      return {
        longTasks: longTasksSupported(),
        width: innerWidth,
        height: innerHeight,
        layout: document.querySelector(LIST)?.dataset.layout ?? null,
      };
    },

    /**
     * Clicks the title of the `nth` row on screen; ms until the reader shows that item's text, when
     * it started (ms since the epoch), and where it showed it: beside the list or on the article's
     * own route (then it goes back).
     */
    async openArticle(nth) {
      const link = await rowLink(nth);
      const text = textOf(link);
      const start = performance.now();
      link.click();
      await waitFor(`the text of "${text}" in the reader`, () => readerShows(text));
      const ms = (await painted()) - start;
      const route = location.pathname.startsWith("/articles/");
      if (route) history.back();
      return { ms, start: performance.timeOrigin + start, where: route ? "its own route" : "the split pane" };
    },

    /** The address of the `nth` row's article on screen and words of its text. */
    async articleOf(nth) {
      const link = await rowLink(nth);
      return { path: link.pathname, text: textOf(link) };
    },

    /**
     * Navigation start to the reader's text holding `text` painted, and when the navigation started
     * (ms since the epoch); null when the text was already there.
     */
    async articleText(text) {
      if (readerShows(text)) return null;
      await waitFor(`the text of "${text}" in the reader`, () => readerShows(text));
      return { ms: await painted(), start: performance.timeOrigin };
    },

    /** Follows the sidebar's link to a feed; ms until its row `title` is painted, and when it started. */
    async switchTo(subscriptionId, title) {
      const selector = `a[href^="/feeds/${subscriptionId}"]`;
      const sidebarLink = () => [...document.querySelectorAll(selector)].find((link) => !link.closest(LIST));
      if (!sidebarLink()) {
        const expand = document.querySelector('button[aria-label="Expand Uncategorized"]');
        if (expand) expand.click();
        await waitFor(`a sidebar link to ${subscriptionId}`, sidebarLink, 10000);
      }
      const start = performance.now();
      sidebarLink().click();
      await waitFor(`a row titled "${title}"`, () => rowTitled(title));
      return { ms: (await painted()) - start, start: performance.timeOrigin + start };
    },

    /** The list scrolled on until its rows reach index `row`. */
    async scrollList(row, step) {
      const list = await waitFor("the article list", () => document.querySelector(LIST));
      const reached = () =>
        Math.max(-1, ...[...list.querySelectorAll("[data-index]")].map((element) => Number(element.dataset.index))) >= row;
      return scrollFrames(list, step, reached);
    },

    /** The same scrolling over an empty scroller of the list's size, laid over the page. */
    async scrollEmpty(frames, step) {
      const scroller = document.createElement("div");
      scroller.style.cssText = "position:fixed;inset:0;overflow-y:auto;z-index:2147483647;background:Canvas";
      const content = document.createElement("div");
      content.style.height = `${(frames + 10) * step + innerHeight}px`;
      scroller.append(content);
      document.body.append(scroller);
      let count = 0;
      try {
        return await scrollFrames(scroller, step, () => count++ >= frames);
      } finally {
        scroller.remove();
      }
    },

    /** List rows at least partly inside the list's box. */
    visibleRows() {
      const list = document.querySelector(LIST);
      const box = list.getBoundingClientRect();
      return [...list.querySelectorAll("article")].filter((row) => {
        const rect = row.getBoundingClientRect();
        return rect.bottom > box.top && rect.top < box.bottom;
      }).length;
    },

    /** Elements in the whole document. */
    elementCount() {
      return document.getElementsByTagName("*").length;
    },
  };
})();
