"""Self tests of tour_check.py. Run: python3 -m unittest -v test_tour_check"""
import contextlib
import io
import os
import shutil
import struct
import tempfile
import unittest
import zlib

import tour_check


def write_png(path, width, height, pixel_of):
    rows = b"".join(b"\0" + b"".join(bytes(pixel_of(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


GOOD_LOG = ("12:00:00 [info ] autotest: the credits name 3 who donated and 9 beta testers\n"
            "12:00:01 [info ] autotest: finished at stage 11: 0 checks failed\n")


class TourCheck(unittest.TestCase):
    def folder(self, log, pictures=()):
        d = tempfile.mkdtemp(prefix="tour_check_")
        self.addCleanup(shutil.rmtree, d, True)
        with open(os.path.join(d, "game.log"), "w") as f:
            f.write(log)
        for name, flat in pictures:
            write_png(os.path.join(d, name + ".png"), 8, 6,
                      (lambda x, y: (20, 20, 20, 255)) if flat else (lambda x, y: (x * 30, y * 40, 9, 255)))
        return d

    def test_cases(self):
        rows = [
            # (log, pictures, expected names, status, exit)
            (GOOD_LOG, [("01_boot", False)], ["01_boot"], 0, 0),
            (GOOD_LOG, [("01_boot", True)], ["01_boot"], 0, 1),            # one colour
            (GOOD_LOG, [], ["01_boot"], 0, 1),                              # missing
            (GOOD_LOG, [("01_boot", False)], ["01_boot"], 3, 1),            # the program failed
            (GOOD_LOG.replace("finished", "ended"), [], [], 0, 1),          # no last line
            ("x [info ] autotest: a check  <-- FAILED\n"
             "x [error] autotest: finished at stage 4: 1 checks failed\n", [], [], 0, 1),
            ("x [error] autotest: stuck at stage 4 on servers\n" + GOOD_LOG, [], [], 0, 1),
            ("x [info ] autotest: finished at stage 4: 2 checks failed\n", [], [], 0, 1),  # miscounted
            ("x [warn ] UI: widget id repeated: ##text 7 in window w in frame 9\n" + GOOD_LOG, [], [], 0, 1),
        ]
        for log, pictures, expect, status, want in rows:
            with self.subTest(log=log[:60], pictures=pictures, status=status):
                self.assertEqual(tour_check.check(self.folder(log, pictures), expect, status), want)

    def test_what_a_failed_run_is_told(self):
        stuck = "x [error] autotest: stuck at stage 5 on servers\nx [error] autotest: finished at stage 5: 1 checks failed\n"
        rows = [
            (stuck, 2, ["exited with 2"], ["counts", "exited with 0 after"]),
            (stuck, 0, ["exited with 0 after failed checks"], ["counts"]),
            (stuck.replace(": 1 checks", ": 0 checks"), 2, ["counts 0 failed checks, the log shows 1"], []),
        ]
        for log, status, said, unsaid in rows:
            with self.subTest(status=status, log=log[-40:]):
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    self.assertEqual(tour_check.check(self.folder(log), [], status), 1)
                for text in said:
                    self.assertIn(text, out.getvalue())
                for text in unsaid:
                    self.assertNotIn(text, out.getvalue())

    def test_no_log(self):
        d = tempfile.mkdtemp(prefix="tour_check_")
        self.addCleanup(shutil.rmtree, d, True)
        self.assertEqual(tour_check.check(d, [], None), 1)


if __name__ == "__main__":
    unittest.main()
