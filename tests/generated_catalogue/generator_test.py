#!/usr/bin/env python3
"""The generator's refusals, on small parts tables: a figure the table and gputils disagree on, and a
configuration word gputils gives that no area takes, stop it with a message that names the part and the
key; an entry of a table that agrees has every setting of the word."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

GENERATOR = Path(sys.argv.pop(1))

FAMILY = """
[settings]
CP = Code protection | 1

[family test]
file = test.chp
init_class = TfrmMICROCHIP_PIC_ICP
name = {part}_ICP
levels = Microchip PIC | Test
area.1 = FLASH|Program memory
area.1.data = CODE,0,${code_words - 1:X},14
"""


def generate(table_text, *options):
    with tempfile.TemporaryDirectory() as directory:
        table = Path(directory) / "parts.ini"
        table.write_text(table_text, encoding="utf-8")
        result = subprocess.run([sys.executable, GENERATOR, "--table", table, "--out", directory, *options],
                                capture_output=True, text=True, check=False)
        output = Path(directory) / "test.chp"
        return result, output.read_text(encoding="utf-8") if output.is_file() else ""


class Generator(unittest.TestCase):
    def test_figures_gputils_contradicts_are_refused(self):
        cases = [("code_words = 2048", "code_words is 2048 in the table, gpasm says 1024"),
                 ("eeprom_bytes = 64", "eeprom_bytes is 64 in the table, gpasm says 128"),
                 ("config_first = 2008", "config_first is 2008 in the table, gpasm says 2007")]
        for line, message in cases:
            with self.subTest(line):
                result, output = generate(FAMILY + f"[part PIC12F675]\nfamily = test\ndevice_id = 0FC0\n{line}\n")
                self.assertEqual(result.returncode, 1)
                self.assertIn("PIC12F675: " + message, result.stderr)
                self.assertEqual(output, "")

    def test_a_configuration_word_without_an_area_is_refused(self):
        result, _ = generate(FAMILY + "[part PIC16F1829]\nfamily = test\ndevice_id = 27E0\ncode_words = 8192\nconfig_areas = CONFIG1@8007\n")
        self.assertEqual(result.returncode, 1)
        self.assertIn("PIC16F1829: the configuration word at 8008h has no area in config_areas", result.stderr)

    def test_an_agreeing_table_gives_every_setting_erased_first(self):
        result, output = generate(
            FAMILY + "[part PIC12F675]\nfamily = test\ndevice_id = 0FC0\ncode_words = 1024\ncalibration_bits = 3000\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("[Chip PIC12F675_ICP]\nLevel1=Microchip PIC\nLevel2=Test\n", output)
        self.assertIn("Area_1_data=CODE,0,$3FF,14\n", output)
        for key in ("FOSC", "WDTE", "PWRTE", "MCLRE", "BOREN", "CP", "CPD"):
            self.assertIn(f"|{key}|CONFIG\n", output)
        # The erased choice first; the unimplemented bits 11:9 (0 in gputils' erased word) go with the first
        # setting of the word; the calibration bits 13:12 only with their own parameter, erased value first.
        self.assertIn("Param_1_choice1=EXTRCCLK - RC oscillator", output)
        self.assertIn("Param_1_choice1_data=xx000xxxxxx111\n", output)
        self.assertIn("|BG|CONFIG\nParam_8_icon=3\nParam_8_choice1=11\nParam_8_choice1_data=11xxxxxxxxxxxx\n", output)
        self.assertIn("Code protection|CP|CONFIG\nParam_6_icon=1\nParam_6_choice1=OFF", output)


if __name__ == "__main__":
    unittest.main()
