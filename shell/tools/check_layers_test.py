#!/usr/bin/env python3
"""The layer check against a small shell tree: clean, then with one wrong include planted."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_layers  # noqa: E402

# Four layers: util at the bottom, mid and side on it, and the executables (top) on mid.
CLEAN = {
    "src/util/CMakeLists.txt": "add_library(tarvine_util STATIC text.cpp)\n",
    "src/util/text.cpp": '#include "tarvine/util/text.hpp"\n#include "detail.hpp"\n',
    "src/util/detail.hpp": "#pragma once\n",
    "src/util/include/tarvine/util/text.hpp": "#pragma once\n#include <string>\n",
    "src/mid/CMakeLists.txt": (
        "# links util\n"
        "add_library(tarvine_mid STATIC mid.cpp)\n"
        "target_link_libraries(tarvine_mid PUBLIC tarvine_util PRIVATE Threads::Threads)\n"
    ),
    "src/mid/mid.cpp": (
        '#include "tarvine/mid/mid.hpp"\n'
        "#include <vector>\n"
        '#include "tarvine/util/build_config.hpp"\n'
        '#include "support/not_a_layer.hpp"\n'
    ),
    "src/mid/include/tarvine/mid/mid.hpp": '#pragma once\n#include "tarvine/util/text.hpp"\n',
    "src/side/CMakeLists.txt": (
        "add_library(tarvine_side STATIC side.cpp)\n"
        "target_link_libraries(tarvine_side PUBLIC tarvine_util)\n"
    ),
    "src/side/side.cpp": '#include "tarvine/side/side.hpp"\n',
    "src/side/include/tarvine/side/side.hpp": "#pragma once\n",
    "src/top/CMakeLists.txt": (
        "add_executable(tarvine main.cpp)\n"
        "target_link_libraries(tarvine PRIVATE tarvine_mid)\n"
        "add_executable(tarvine-tool tool.cpp)\n"
        "target_link_libraries(tarvine-tool PRIVATE tarvine_util)\n"
    ),
    # The util header arrives through mid; run.hpp is the executables' own.
    "src/top/main.cpp": '#include "run.hpp"\n#include "tarvine/util/text.hpp"\n',
    "src/top/tool.cpp": '#include "run.hpp"\n',
    "src/top/run.hpp": '#pragma once\n#include "tarvine/mid/mid.hpp"\n',
    # Tests and fuzz targets include public headers and name sources and layers in build files.
    "tests/mid_test.cpp": (
        "#include <gtest/gtest.h>\n"
        '#include "support/helper.hpp"\n'
        '#include "tarvine/mid/mid.hpp"\n'
        '#include "tarvine/util/build_config.hpp"\n'
    ),
    "fuzz/mid.cmake": (
        "# Sources of shell/src/<layer>/ compiled here.\n"
        "tarvine_add_fuzzer(tarvine_fuzz_mid\n"
        '  SOURCES mid_fuzz.cpp "${PROJECT_SOURCE_DIR}/shell/src/mid/mid.cpp"\n'
        "  LAYERS mid util\n"
        "  LIBRARIES Boost::headers)\n"
    ),
    "fuzz/mid_fuzz.cpp": '#include "tarvine/mid/mid.hpp"\n',
}

# (what is planted, files changed or added, the violation it must produce)
PLANTED = [
    ("an upward include", {"src/util/text.cpp": '#include "tarvine/mid/mid.hpp"\n'},
     "src/util/text.cpp (util) includes tarvine/mid/mid.hpp: mid is not a layer util links"),
    ("an upward include from a public header",
     {"src/util/include/tarvine/util/text.hpp": '#include "tarvine/side/side.hpp"\n'},
     "(util) includes tarvine/side/side.hpp: side is not a layer util links"),
    ("a sideways include", {"src/side/side.cpp": '#include "tarvine/mid/mid.hpp"\n'},
     "src/side/side.cpp (side) includes tarvine/mid/mid.hpp: mid is not a layer side links"),
    ("a relative path upward",
     {"src/util/text.cpp": '#include "../mid/include/tarvine/mid/mid.hpp"\n'},
     "mid is not a layer util links"),
    ("a private header of a linked layer", {"src/mid/mid.cpp": '#include "../util/detail.hpp"\n'},
     "src/mid/mid.cpp (mid) includes ../util/detail.hpp: a private header of util"),
    ("a private header from a public one",
     {"src/util/include/tarvine/util/text.hpp": '#include "../../../detail.hpp"\n'},
     "a public header cannot reach a private one"),
    ("a public header filed under another layer's name",
     {"src/mid/include/tarvine/util/extra.hpp": "#pragma once\n"},
     "src/mid/include/tarvine/util/extra.hpp: a public header of mid belongs in "
     "src/mid/include/tarvine/mid/"),
    ("two libraries in one directory",
     {"src/side/CMakeLists.txt": "add_library(tarvine_side STATIC side.cpp)\n"
                                 "add_library(tarvine_side_more STATIC more.cpp)\n"},
     "src/side/ builds 2 libraries: tarvine_side, tarvine_side_more"),
    ("a header another executable of the directory does not link",
     {"src/top/tool.cpp": '#include "tarvine/side/side.hpp"\n'},
     "src/top/tool.cpp (top) includes tarvine/side/side.hpp: side is not a layer top links"),
    ("a generated header in a layer that does not link util",
     {"src/top/CMakeLists.txt": "add_executable(tarvine main.cpp)\n",
      "src/top/run.hpp": "#pragma once\n",
      "src/top/main.cpp": '#include "tarvine/util/content_types.hpp"\n'},
     "src/top/main.cpp (top) includes tarvine/util/content_types.hpp: util is not a layer top "
     "links"),
    # What a moved or renamed layer leaves behind.
    ("a layer's include of a header no layer has",
     {"src/mid/mid.cpp": '#include "tarvine/gone/gone.hpp"\n'},
     "src/mid/mid.cpp (mid) includes tarvine/gone/gone.hpp: no layer has this header"),
    ("a test's include of a header its layer no longer has",
     {"tests/mid_test.cpp": '#include "tarvine/mid/moved.hpp"\n'},
     "tests/mid_test.cpp includes tarvine/mid/moved.hpp: no layer has this header"),
    ("a fuzz target's include of a header no layer has",
     {"fuzz/mid_fuzz.cpp": '#include "tarvine/gone/gone.hpp"\n'},
     "fuzz/mid_fuzz.cpp includes tarvine/gone/gone.hpp: no layer has this header"),
    ("a build file naming a source that is not there",
     {"fuzz/mid.cmake": 'add_executable(f "${PROJECT_SOURCE_DIR}/shell/src/gone/gone.cpp")\n'},
     "fuzz/mid.cmake names shell/src/gone/gone.cpp, which does not exist"),
    ("a fuzz target naming a layer that is not there",
     {"fuzz/mid.cmake": "tarvine_add_fuzzer(tarvine_fuzz_mid\n  SOURCES mid_fuzz.cpp\n"
                        "  LAYERS gone)\n"},
     "fuzz/mid.cmake: LAYERS names gone, which is not a layer"),
]


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


class CheckLayers(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as directory:
            root = Path(directory)
            write_tree(root, files)
            return check_layers.check(root)

    def test_a_clean_tree_passes(self):
        self.assertEqual(self.check(CLEAN), [])

    def test_each_planted_include_is_reported_alone(self):
        for name, changes, expected in PLANTED:
            with self.subTest(name):
                problems = self.check({**CLEAN, **changes})
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])


if __name__ == "__main__":
    unittest.main()
