#!/usr/bin/env python3
"""Prepares the article-list set-up for the keeping benchmark (BENCH_LIST_PREPARE <work dir>):
saves the newest articles of the big feed, each with a picture of its own served by the reference
service (the one origin the development build's image relay may reach on loopback), and starts
the program with nothing kept ahead of time, so that the benchmark decides when keeping runs.

Sizes: BENCH_KEEP_ARTICLES (saved articles with pictures, 500)."""

import json
import os
import sqlite3
import sys

SERVICE_ORIGIN = "http://127.0.0.1:39880"


def main() -> None:
    work = sys.argv[1]
    count = int(os.environ.get("BENCH_KEEP_ARTICLES", "500"))
    with open(os.path.join(work, "library.json"), encoding="utf-8") as file:
        library = json.load(file)
    db = sqlite3.connect(os.path.join(work, "service", "service.sqlite"))
    with db:
        (feed,) = db.execute("select feed_id from subscriptions where id = ?", (library["big"],)).fetchone()
        newest = db.execute(
            "select id, published_at from items where feed_id = ? order by published_at desc limit ?",
            (feed, count),
        ).fetchall()
        for index, (item, published) in enumerate(newest):
            picture = f'<p><img src="{SERVICE_ORIGIN}/assets/favicon.png?picture={index}" alt=""></p>'
            db.execute("update items set content = coalesce(content, '') || ? where id = ?", (picture, item))
            db.execute(
                "update user_items set is_saved = 1, saved_at = ? where item_id = ?", (published, item)
            )
    db.close()
    settings_dir = os.path.join(os.environ["XDG_DATA_HOME"], "io.tarvine.app")
    os.makedirs(settings_dir, mode=0o700, exist_ok=True)
    settings = os.path.join(settings_dir, "offline-keeping.json")
    with open(os.open(settings, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w", encoding="utf-8") as file:
        json.dump({"keep": "none", "limit_mib": 1024}, file)
    print(f"keeping: {len(newest)} saved articles with a picture each; nothing kept ahead yet")


if __name__ == "__main__":
    main()
