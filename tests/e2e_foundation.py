"""Smoke tests of the whole program on a real terminal: the fatal report when
no mirror has the build list, and the HTTP client's trace with "-v"."""

import tempfile
import unittest

from mirror import BUCKET, CDN, WEB, Mirror
from tansytest import Tansy

AGENT = "Tansy/0.6 (http://%s)" % WEB
LIST_URLS = [
    "https://%s/client/bukkitlist.yml" % CDN,
    "https://%s/client/bukkitlist.yml" % BUCKET,
    "http://%s/client/bukkitlist.yml" % WEB,
]
NO_LIST = "Error at list.cpp:22: Could not fetch list of Bukkit versions.\n"


class FoundationTest(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.addCleanup(self.root.cleanup)

    def run_without_list(self, mirror, args, size):
        """Runs the program against a mirror without a usable build list and
        checks the end every such run has in common; returns its stderr."""
        with Tansy(mirror, args=args, size=size) as t:
            self.assertEqual(t.wait_exit(), 1)
            self.assertEqual(t.stdout_text(), "")
            self.assertFalse(t.in_alternate(), "the screen was not restored")
            self.assertEqual(t.files(), ["ca-bundle.crt"])
            stderr = t.stderr_text()
        self.assertEqual(mirror.urls(), LIST_URLS)
        self.assertEqual({r.agent for r in mirror.requests()}, {AGENT})
        return stderr

    def test_every_mirror_fails(self):
        # Each mirror fails another way: no reply, an error code, an empty list.
        with Mirror(self.root.name) as m:
            m.write(CDN + "/client/bukkitlist.yml", "- version: 1\n")
            m.write(BUCKET + "/client/bukkitlist.yml", "- version: 1\n")
            m.write(WEB + "/client/bukkitlist.yml", "")
            m.fault(CDN + "/client/bukkitlist.yml", refuse=True)
            m.fault(BUCKET + "/client/bukkitlist.yml", code=500)
            self.assertEqual(self.run_without_list(m, (), (80, 24)), NO_LIST)

    def test_verbose_trace_goes_to_stderr(self):
        for args in (["-v"], ["extra", "-v", "-v"]):
            with self.subTest(args=args), Mirror(self.root.name) as m:
                stderr = self.run_without_list(m, args, (100, 30))
                self.assertTrue(stderr.endswith("\n" + NO_LIST), stderr[-500:])
                for line in ("CONNECT %s:443" % CDN,
                             "CONNECT %s:443" % BUCKET,
                             "> GET /client/bukkitlist.yml HTTP/1.1",
                             "> GET http://%s/client/bukkitlist.yml HTTP/1.1" % WEB,
                             "User-Agent: " + AGENT,
                             "< HTTP/1.1 404 Not Found"):
                    self.assertIn(line, stderr)

    def test_other_arguments_are_not_verbose(self):
        with Mirror(self.root.name) as m:
            self.assertEqual(self.run_without_list(m, ["-V", "-vv", " -v", "--verbose", "v"],
                                                   (100, 30)), NO_LIST)


if __name__ == "__main__":
    unittest.main()
