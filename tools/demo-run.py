"""Runs the client against the bundled demo platform.

On a desktop (DISPLAY set): starts the demo platform and the client, and stops the platform
when the client ends. Without a display, or with --headless: plays the road of a login by
itself under a virtual X server (the demo platform's automatic player logs in, chooses a
server, changes the game's title and returns to the login window) and writes a screenshot of
each step into a folder it names. Either way the temporary folder it works in (the demo
platform's request log, the client's settings, cookies and caches) goes when it ends.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402


def interactive(work, client_args):
    print("demo: the client is starting against the demo platform.")
    print("demo: to quit, close the login window (its × button, then 是), or press Ctrl+C here.")
    client = harness.Client(None, work, *client_args)
    with harness.DemoPlatform(work) as demo:
        del demo
        # The client runs in the player's own session but keeps its settings, cookies and
        # caches in the demo's folder, so the demo leaves nothing in the home folder.
        env = client.env()
        env.pop("NO_AT_BRIDGE", None)
        code = subprocess.call([harness.client_path()] + client_args, env=env)
    return code


def headless(work, shots, client_args):
    harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "import")
    os.makedirs(shots, exist_ok=True)
    print("demo: playing the road of a login by itself (about 30 s; Ctrl+C stops it).")
    steps = []

    def shot(desktop, name, what):
        path = os.path.join(shots, name + ".png")
        desktop.screenshot(path)
        steps.append((path, what))
        print("demo: %-42s %s" % (what, path))

    with harness.Desktop() as desktop, harness.Network() as net, \
            harness.DemoPlatform(work, "--auto", "--auto-delay", "3", "--auto-return", "8",
                                 network=net) as demo, \
            harness.Client(desktop, work, *client_args, network=net) as client:
        def mine():
            return [w for w in desktop.windows(pid=client.proc.pid)
                    if desktop.title(w).startswith("Umbrath")]
        harness.wait_for(lambda: len(mine()) >= 2, 30, 0.1, "the login window")
        time.sleep(1.5)
        shot(desktop, "1-login", "login window on its background")
        work_area = desktop.work_area()
        harness.wait_for(lambda: any(desktop.geometry(w)[2:] == work_area[2:] for w in mine()),
                         30, 0.2, "the game window")
        time.sleep(3)
        shot(desktop, "2-game", "game window after logging in")
        harness.wait_for(lambda: len(demo.requests("/vmqt/wd/index.html")) >= 2, 30, 0.2,
                         "the return to the login window")
        time.sleep(2)
        shot(desktop, "3-back", "login window again after the game")
    print("demo: %d screenshots in %s" % (len(steps), os.path.abspath(shots)))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--headless", action="store_true",
                    help="play by itself under a virtual X server (the default without DISPLAY)")
    ap.add_argument("--shots", default=os.path.join(os.getcwd(), "demo-shots"),
                    help="folder for the headless screenshots (default ./demo-shots)")
    ap.add_argument("client_args", nargs="*", help="arguments for the client")
    args = ap.parse_args()
    work = harness.workdir("demo")
    try:
        if args.headless or not os.environ.get("DISPLAY"):
            return headless(work, args.shots, args.client_args)
        return interactive(work, args.client_args)
    except (RuntimeError, TimeoutError) as error:
        print("demo: %s" % error, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("demo: stopped", file=sys.stderr)
        return 130
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
