"""The launcher entry, icon and AppStream metadata of the built bundle and of
an installed copy: valid for the desktop's own validators, naming what a
launcher needs, and with an icon at every size the hicolor theme asks for."""

import configparser
import os
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD = sys.argv[1] if len(sys.argv) > 1 else ""
SIZES = [int(size) for size in sys.argv[2:]]
BUNDLE = os.environ.get("ORVANE_BUNDLE_DIR", "")
APP_ID = "app.orvane.app"


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=180, check=False)


def entry(path):
    parser = configparser.RawConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str
    with open(path, encoding="utf-8") as handle:
        parser.read_file(handle)
    return parser["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as handle:
        head = handle.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class DesktopFiles:
    """Checks of one share/ tree."""

    share = ""

    def desktop_file(self):
        return os.path.join(self.share, "applications", APP_ID + ".desktop")

    def test_the_launcher_entry_is_valid_and_names_what_a_launcher_needs(self):
        path = self.desktop_file()
        result = run(os.environ["ORVANE_DESKTOP_FILE_VALIDATE"], path)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.strip(), "", "warnings: " + result.stdout)
        keys = entry(path)
        self.assertEqual(keys["Type"], "Application")
        self.assertEqual(keys["Name"], "Orvane")
        self.assertEqual(keys["GenericName"], "Video Player")
        self.assertIn("%U", keys["Exec"].split())
        self.assertEqual(keys["Icon"], APP_ID)
        self.assertEqual(keys["Categories"], "AudioVideo;Video;Player;")
        self.assertEqual(keys["StartupWMClass"], "Orvane")

    def test_the_metainfo_is_valid_and_launches_the_entry(self):
        path = os.path.join(self.share, "metainfo", APP_ID + ".metainfo.xml")
        result = run(os.environ["ORVANE_APPSTREAMCLI"], "validate", "--no-net", path)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(path, encoding="utf-8") as handle:
            text = handle.read()
        self.assertIn("<id>%s</id>" % APP_ID, text)
        self.assertIn('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID, text)
        self.assertNotIn("@", text, "a build setting was left unfilled")

    def test_an_icon_at_every_size_and_a_scalable_one(self):
        icons = os.path.join(self.share, "icons", "hicolor")
        self.assertTrue(SIZES, "no sizes given")
        for size in SIZES:
            path = os.path.join(icons, "%dx%d" % (size, size), "apps", APP_ID + ".png")
            self.assertTrue(os.path.isfile(path), path)
            self.assertEqual(png_size(path), (size, size), path)
        svg = os.path.join(icons, "scalable", "apps", APP_ID + ".svg")
        with open(svg, encoding="utf-8") as handle:
            self.assertIn("<svg", handle.read())


class TheBundle(DesktopFiles, unittest.TestCase):
    share = os.path.join(BUNDLE, "share")

    def test_the_bundles_entry_starts_the_program_by_name(self):
        self.assertTrue(entry(self.desktop_file())["Exec"].startswith("orvane "))


class AnInstalledCopy(DesktopFiles, unittest.TestCase):
    """cmake --install into a prefix of the test's own."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.TemporaryDirectory()
        result = run(os.environ["ORVANE_CMAKE"], "--install", BUILD, "--prefix", cls.prefix.name)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        cls.share = os.path.join(cls.prefix.name, "share")

    @classmethod
    def tearDownClass(cls):
        cls.prefix.cleanup()

    def test_the_launcher_starts_the_installed_bundle(self):
        program = entry(self.desktop_file())["Exec"].split()[0]
        self.assertEqual(program, os.path.join(self.prefix.name, "Orvane", "bin", "orvane"))
        self.assertTrue(os.access(program, os.X_OK), program)

    def test_the_bundle_inside_carries_the_same_files(self):
        inside = os.path.join(self.prefix.name, "Orvane", "share")
        for relative in ("applications/%s.desktop" % APP_ID,
                         "metainfo/%s.metainfo.xml" % APP_ID,
                         "icons/hicolor/scalable/apps/%s.svg" % APP_ID):
            self.assertTrue(os.path.isfile(os.path.join(inside, relative)), relative)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
