"""The installer swapped at every moment of its road between its download and its start, as
inotify reports the moments, for a client run as root and for one run as a user through pkexec
(a stand-in that really runs what it is asked as root, as pkexec does once the administrator's
password is given): replaced by another file or rewritten in place, the swapped file never runs,
and what runs is the verified installer with the record taken from its signature."""

import os
import sys
import unittest

from test_upgrade_attacks import NAME, NOBODY, UpgradeRuns


class Swaps(UpgradeRuns, unittest.TestCase):
    def swap_everywhere(self, user):
        # An undisturbed run names the moments; then one run swaps the file after each of them,
        # by replacing it and by rewriting it in place.
        plain = self.run_upgrade("plain", user=user, root=True)
        self.assertTrue(plain["ended"] and plain["installer_ran"], plain)
        if user is not None:
            # As root, pkexec runs the helper, given the file and its version only.
            self.assertEqual(len(plain["asked"]), 1, plain)
            helper, *rest = plain["asked"][0]
            self.assertEqual(os.path.basename(helper), "brisel-upgrade-helper")
            self.assertEqual([os.path.basename(rest[0]), rest[1:]], [NAME, ["3.0.1.0"]])
        moments = plain["moments"]
        self.assertIn("written", moments)
        self.assertGreaterEqual(moments.count("opened"), 3 if user is not None else 2, moments)
        first = moments.index("written") + 1  # the download itself is not the road
        for index in range(first, len(moments) + 1):
            for in_place in (False, True):
                label = "%s-%d-%s" % ("user" if user else "root", index,
                                      "rewritten" if in_place else "replaced")
                with self.subTest(moment=index, after=moments[index - 1], in_place=in_place):
                    r = self.run_upgrade(label, user=user, swap_at=index, in_place=in_place,
                                         root=True)
                    sys.stderr.write("%s: swapped after %r of %s: %s\n" % (
                        label, r["swapped_after"], plain["moments"],
                        "the verified installer ran" if r["ended"] else "refused"))
                    self.assertIsNotNone(r["swapped_after"], r)
                    self.assertFalse(r["evil"], r)
                    if r["ended"]:
                        # Started: the verified installer, and the record from its signature.
                        self.assertRegex(r["installer_record"] or "", r"uid=0 .*args=/S /VXUPGRADE\n")
                        self.assertIn("lastUpgradeVer=3.0.1.0", r["record"])
                    else:
                        self.assertFalse(r["installer_ran"], r)
                        self.assertIsNone(r["record"], r)
                        self.assertFalse(r["kept"], r)

    def test_swapped_installer_never_runs_as_root(self):
        self.swap_everywhere(None)

    def test_swapped_installer_never_runs_through_pkexec(self):
        self.swap_everywhere(NOBODY)

if __name__ == "__main__":
    unittest.main()
