#!/usr/bin/env python3
"""Fails when a source file of the shell includes a header of a layer above its own.

The layers are the CMake targets under shell/: each .cpp belongs to the target that lists it, each
header to the target of the .cpp beside it (a header alone in its directory belongs to the lowest
target built from that directory). The executables built from one directory count as one layer. A file may include headers of its own target and of the targets
it links, directly or through them; anything else is an upward or sideways include, which the
build would only notice once the two happened to be linked into one program.

Usage: check_layers.py <shell directory>
"""

import re
import sys
from pathlib import Path

COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Headers generated into the build tree: the configuration and content-type headers belong to the
# lowest layer.
GENERATED = {"util/build_config.hpp": "tarvine_util", "util/content_types.hpp": "tarvine_util"}


def words(text):
    text = re.sub(r"#[^\n]*", "", text)
    return re.findall(r'"[^"]*"|[^\s]+', text)


def read_targets(shell):
    sources, links, executables = {}, {}, {}
    for cmake in sorted(shell.rglob("CMakeLists.txt")):
        if any(part in ("tests", "fuzz", "tools") for part in cmake.relative_to(shell).parts):
            continue
        base = cmake.parent
        text = cmake.read_text()
        variables = {}
        for name, value in re.findall(r"\bset\s*\(\s*(\w+)\s+([^)]*)\)", text):
            variables[name] = words(value)
        for command, body in COMMAND.findall(text):
            args = words(body)
            if not args:
                continue
            target, rest = args[0], args[1:]
            if command == "target_link_libraries":
                links.setdefault(target, set()).update(
                    a for a in rest if a.startswith("tarvine_") or a == "tarvine"
                )
                continue
            if command == "add_executable":
                executables[target] = base
            files = []
            for arg in rest:
                for item in variables.get(arg[2:-1], [arg]) if arg.startswith("${_") else [arg]:
                    item = item.strip('"').replace("${PROJECT_SOURCE_DIR}/shell/", "")
                    if item.endswith(".cpp") and "${" not in item:
                        path = (shell / item) if "/" in item and (shell / item).exists() else base / item
                        files.append(path.resolve())
            sources.setdefault(target, []).extend(files)
    # The executables of one directory share their sources and headers: one layer.
    for target, directory in executables.items():
        merged = f"executables in {directory.name}/"
        sources.setdefault(merged, []).extend(sources.pop(target, []))
        links.setdefault(merged, set()).update(links.pop(target, set()))
    return sources, links


def closure(target, links, seen=None):
    seen = set() if seen is None else seen
    for dep in links.get(target, ()):
        if dep not in seen:
            seen.add(dep)
            closure(dep, links, seen)
    return seen


def main():
    shell = Path(sys.argv[1]).resolve()
    src = shell / "src"
    sources, links = read_targets(shell)
    owner = {}
    for target, files in sources.items():
        for path in files:
            owner.setdefault(path, target)
    # Lowest first: the target with the fewest layers below it.
    order = sorted(sources, key=lambda t: len(closure(t, links)))
    for header in src.rglob("*.hpp"):
        header = header.resolve()
        twin = header.with_suffix(".cpp")
        if twin in owner:
            owner[header] = owner[twin]
            continue
        candidates = {t for p, t in owner.items() if p.parent == header.parent}
        lowest = next((t for t in order if t in candidates), None)
        if lowest:
            owner[header] = lowest

    allowed = {t: closure(t, links) | {t} for t in sources}
    problems = []
    for path in sorted(p for p in owner if p.suffix in (".cpp", ".hpp")):
        mine = owner[path]
        for included in INCLUDE.findall(path.read_text()):
            target = GENERATED.get(included) or owner.get((src / included).resolve())
            if target is None:
                continue  # a third-party or generated header
            if target not in allowed[mine]:
                problems.append(
                    f"{path.relative_to(shell)} ({mine}) includes {included} ({target})"
                )
    for line in problems:
        print("layer violation:", line)
    if problems:
        print(f"{len(problems)} include(s) reach a layer their target does not link")
        return 1
    print(f"layers: {len(owner)} files in {len(sources)} targets include only what they link")
    return 0


if __name__ == "__main__":
    sys.exit(main())
