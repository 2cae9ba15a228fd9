#!/usr/bin/env python3
"""tools/check-layers refuses each include its rules forbid, and lets through those they allow.

Each case is a tree of two files, one including the other, checked on its own.
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK_LAYERS = Path(__file__).resolve().parents[2] / "tools" / "check-layers"

# (including file, included file, what the refusal says; None where the include is allowed)
CASES = [
    ("pc/core/cpu.h", "pc/chips/pic.h", "the core is below every other part of pc/"),
    ("driver/entry.cpp", "pc/machine.h", "it sees the PC through pc/pc.h alone"),
    ("driver/entry.cpp", "host/base/options.h", "the program includes"),
    ("host/base/options.cpp", "pc/core/cpu.h", "never a device or the board"),
    ("host/audio/audio_mixer.cpp", "pc/chips/pic.h", "never a device or the board"),
    ("web/page_host.cpp", "pc/machine.h", "never a device or the board"),
    ("common/wav.cpp", "pc/vga/vga.h", "never a device or the board"),
    ("tools/dsmf_play.cpp", "pc/sound/sb_dsp.h", "never a device or the board"),
    ("host/headless/headless.cpp", "pc/pc.h", "never sees the program's face"),
    ("web/page_host.cpp", "pc/pc.h", "never sees the program's face"),
    ("host/headless/headless.cpp", "driver/entry.h", "only the entries that link the program"),
    ("host/base/options.h", "host/audio/audio_mixer.h", "the room base includes"),
    ("host/xray/xray_view.cpp", "host/capture/frame_capture.h", "the room xray includes"),
    ("host/window/window.cpp", "host/headless/headless.h", "the room window includes"),
    ("host/headless/headless.cpp", "host/window/window.h", "the room headless includes"),
    ("host/base/options.cpp", "host/main.cpp", "nothing includes what is at the top of host/"),
    ("web/page_host.cpp", "host/window/window.h", "the page has every room of host/ but the window"),
    ("host/video/video_window.cpp", "host/xray/xray_panel.h", "the x-ray's own"),
    ("bench/xray_bench.cpp", "host/xray/xray_canvas.h", "the x-ray's own"),
    ("tools/mod_convert.cpp", "host/base/options.h", "hosts and tools share only common/"),
    ("pc/machine.cpp", "host/base/options.h", "host/ is korvax's own"),
    ("host/base/options.cpp", "tools/mod_convert.h", "hosts and tools share only common/"),
    ("web/page_options.cpp", "tools/mod_convert.h", "hosts and tools share only common/"),
    ("tools/mod_convert.cpp", "web/page_options.h", "hosts and tools share only common/"),
    ("pc/machine.cpp", "tests/support/test_machine.h", "nothing but the tests and benchmarks"),
    ("host/main.cpp", "driver/entry.h", None),
    ("host/main.cpp", "host/window/window.h", None),
    ("web/web_main.cpp", "driver/test_picture.h", None),
    ("web/page_host.cpp", "host/headless/headless.h", None),
    ("host/video/video_window.cpp", "host/xray/xray_view.h", None),
    ("host/xray/xray_view.cpp", "host/xray/xray_panel.h", None),
    ("tests/host/xray/xray_test.cpp", "host/xray/xray_panel.h", None),
    ("bench/vga_bench.cpp", "pc/vga/vga.h", None),
    ("fuzz/fuzz_board.cpp", "tests/support/test_machine.h", None),
    ("tools/module_render.cpp", "pc/pc.h", None),
    ("host/audio/audio_mixer.cpp", "pc/core/sample_clock.h", None),
]


def check(tree):
    return subprocess.run([sys.executable, str(CHECK_LAYERS), str(tree)], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def test_each_rule_refuses_what_it_forbids_and_no_more(self):
        for including, included, refusal in CASES:
            with self.subTest(including=including, included=included), tempfile.TemporaryDirectory() as folder:
                tree = Path(folder)
                for name in (including, included):
                    (tree / name).parent.mkdir(parents=True, exist_ok=True)
                (tree / "pc").mkdir(exist_ok=True)
                (tree / included).write_text("#pragma once\n")
                (tree / including).write_text(f'#include "{included}"\n')
                result = check(tree)
                if refusal is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(refusal, result.stderr)
                    self.assertIn(f"{including}:1", result.stderr)

    def test_a_circle_of_top_level_folders_is_named_with_its_includes(self):
        with tempfile.TemporaryDirectory() as folder:
            tree = Path(folder)
            for name, target in (("soundkit/a.h", "crt/b.h"), ("crt/b.h", "soundkit/a.h")):
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                (tree / name).write_text(f'#include "{target}"\n')
            (tree / "pc").mkdir()
            result = check(tree)
            self.assertEqual(result.returncode, 1)
            self.assertIn("top-level folders include each other in a circle: crt, soundkit", result.stderr)


if __name__ == "__main__":
    unittest.main()
