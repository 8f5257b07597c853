#!/usr/bin/env python3
"""The harness's proof: a Windows program of ours shows a Japanese message
box; the test finds it by its caption, reads it, presses OK and sees the
program end with OK's button id as its exit code."""

import unittest

import winetest

CAPTION = "キリナム 動作確認"
TEXT = "表示テストです。ソフトウェアは正常に動作しています。"
IDOK = 1


class SmokeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = winetest.open_session()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def test_message_box_is_read_and_answered(self):
        program = self.wine.start(winetest.harness_program("smoke_box"))
        box = self.wine.ui.wait_message_box(caption=CAPTION)
        self.assertEqual(box.text, CAPTION)
        self.assertEqual(box.message_text(), TEXT)
        self.assertEqual(box.texts(cls="Button"), ["OK", "キャンセル"])
        self.wine.ui.click(box.control(cls="Button", text="OK"))
        self.assertEqual(program.wait(timeout=20), IDOK)
        self.wine.ui.wait_gone(box)


if __name__ == "__main__":
    unittest.main()
