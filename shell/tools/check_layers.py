#!/usr/bin/env python3
"""Fails when a source file of the shell includes a header of a layer its target does not link.

The layers are the CMake targets under shell/src/, one directory each (the executables built
from one directory count as one layer). A layer's public headers sit under its include root,
src/<layer>/include/tarvine/<layer>/, and are included as "tarvine/<layer>/name.hpp"; its private
headers sit next to its .cpp files and are included by their bare name. A file may include the
headers of its own layer and the public headers of the layers its target links, directly or
through them. The build already keeps a layer's include path to the roots it links; this check
also catches what the include path cannot: a relative path into another layer, a private header
of another layer or one reached from a public header, a public header filed under another name,
a directory that builds two libraries, and an include that only resolved because some other root
happened to be on the path. It also fails on what a moved or renamed layer leaves behind: an
include of a tarvine/ header that no layer has (in the layers, the tests, the fuzz targets and the
benchmarks), and a build file naming a path under shell/src/ or a fuzz target's layer that is not
there.

Usage: check_layers.py <shell directory>
"""

import re
import sys
from pathlib import Path

COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Headers generated into the build tree belong to the lowest layer.
GENERATED = {"tarvine/util/build_config.hpp": "util", "tarvine/util/content_types.hpp": "util"}


def words(text):
    text = re.sub(r"#[^\n]*", "", text)
    return re.findall(r'"[^"]*"|[^\s]+', text)


def read_layers(src):
    """Maps each layer directory (relative to src) to the targets it builds and the layer
    directories those targets link, and lists directories that build more than one library."""
    targets, links, problems = {}, {}, []
    for cmake in sorted(src.rglob("CMakeLists.txt")):
        layer = cmake.parent.relative_to(src).as_posix()
        libraries = []
        for command, body in COMMAND.findall(cmake.read_text()):
            args = words(body)
            if not args:
                continue
            if command == "target_link_libraries":
                links.setdefault(args[0], set()).update(
                    a for a in args[1:] if a.startswith("tarvine_") or a == "tarvine"
                )
            else:
                targets[args[0]] = layer
                if command == "add_library":
                    libraries.append(args[0])
        if len(libraries) > 1:
            problems.append(f"src/{layer}/ builds {len(libraries)} libraries: {', '.join(libraries)}")
    graph = {}
    for target, layer in targets.items():
        below = {targets[t] for t in links.get(target, ()) if t in targets}
        graph.setdefault(layer, set()).update(below - {layer})
    return graph, problems


def closure(layer, graph):
    seen, stack = set(), [layer]
    while stack:
        for dep in graph.get(stack.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


def layer_of(path, src, layers):
    """The layer whose directory holds `path` (the deepest one), or None outside every layer."""
    try:
        parts = path.relative_to(src).parts
    except ValueError:
        return None
    for depth in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:depth])
        if candidate in layers:
            return candidate
    return None


def is_public(path, src, layer):
    return (src / layer / "include") in path.parents


def check(shell):
    src = shell / "src"
    graph, problems = read_layers(src)
    layers = set(graph)
    allowed = {layer: closure(layer, graph) | {layer} for layer in layers}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".in") or not path.is_file():
            continue
        mine = layer_of(path, src, layers)
        if mine is None:
            continue
        shown = path.relative_to(shell).as_posix()
        if is_public(path, src, mine) and path.suffix == ".hpp":
            expected = src / mine / "include" / "tarvine" / mine
            if path.parent != expected:
                problems.append(f"{shown}: a public header of {mine} belongs in "
                                f"{expected.relative_to(shell).as_posix()}/")
        for included in INCLUDE.findall(path.read_text()):
            problem = judge(included, path, mine, src, layers, allowed)
            if problem:
                problems.append(f"{shown} ({mine}) includes {included}: {problem}")
    return problems + check_outside(shell, layers)


def judge(included, path, mine, src, layers, allowed):
    """What is wrong with `path` (of layer `mine`) including `included`, or None."""
    if included in GENERATED:
        owner, target = GENERATED[included], None
    else:
        beside = (path.parent / included).resolve()
        if beside.is_file():
            target = beside
        else:
            roots = (src / layer / "include" / included for layer in sorted(layers))
            target = next((p.resolve() for p in roots if p.is_file()), None)
        if target is None:
            if included.startswith("tarvine/"):
                return "no layer has this header"
            return None  # a third-party header, or one from the tests' support
        owner = layer_of(target, src, layers)
        if owner is None:
            return None
    if owner not in allowed[mine]:
        return f"{owner} is not a layer {mine} links"
    if target is None or is_public(target, src, owner):
        return None
    if owner != mine:
        return f"a private header of {owner}"
    if is_public(path, src, mine):
        return "a public header cannot reach a private one"
    return None


# A path under the shell's sources named in a build file, and the layers a fuzz target names.
SOURCE_PATH = re.compile(r"shell/src/([\w./-]+)")
FUZZ_LAYERS = re.compile(r"\bLAYERS\s+([^)\n]*)")


def check_outside(shell, layers):
    """What the layers' own files cannot show: a test, fuzz target or benchmark including a
    tarvine/ header that no layer has, and a build file naming a source path or a layer that is
    not there (both what a moved or renamed layer leaves behind)."""
    src = shell / "src"
    problems = []
    roots = [shell / "tests", shell / "fuzz"]
    if shell.name == "shell":
        roots.append(shell.parent / "bench")
    for root in roots:
        for path in sorted(root.rglob("*")):
            if path.suffix not in (".cpp", ".hpp") or not path.is_file():
                continue
            for included in INCLUDE.findall(path.read_text()):
                if not included.startswith("tarvine/") or included in GENERATED:
                    continue
                if not any((src / layer / "include" / included).is_file() for layer in layers):
                    shown = path.relative_to(shell.parent if root.name == "bench" else shell)
                    problems.append(f"{shown.as_posix()} includes {included}: "
                                    "no layer has this header")
    builds = sorted({*shell.rglob("CMakeLists.txt"), *shell.rglob("*.cmake")})
    for cmake in builds:
        shown = cmake.relative_to(shell).as_posix()
        text = re.sub(r"#[^\n]*", "", cmake.read_text())
        for named in SOURCE_PATH.findall(text):
            if not (src / named).exists():
                problems.append(f"{shown} names shell/src/{named}, which does not exist")
        for listed in FUZZ_LAYERS.findall(text):
            for name in words(listed):
                if name not in layers:
                    problems.append(f"{shown}: LAYERS names {name}, which is not a layer")
    return problems


def main():
    shell = Path(sys.argv[1]).resolve()
    problems = check(shell)
    for line in problems:
        print("layer violation:", line)
    if problems:
        print(f"{len(problems)} layer violation(s)")
        return 1
    print("layers: every include stays within the layers its target links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
