#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program as a screen reader and a keyboard alone meet it, over AT-SPI.

Started on the test X server, session bus and sound server (tools/services.sh) with a disc
image, the player must show AT-SPI a frame holding eight focusable, named push buttons with their
key bindings, play after Tab then Space, and give its info window as a frame whose close key and
links work through their actions and which Escape closes. Exits 77 (skipped) without those
services, unless they are required (SPINDECK_REQUIRE_SERVICES or CI).

usage: tst_screenreader.py PROGRAM DISC PROGRAM-FOLDER
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

DEADLINE = 30  # seconds for any one condition: generous for a loaded machine
SKIPPED = 77

# The keys on the face, in Tab order, with the key bindings they tell.
KEYS = [("Previous", "Z"), ("Play", "X"), ("Pause", "C"), ("Stop", "V"), ("Forward", "B"),
        ("Eject", "L"), ("Power", ""), ("Volume Control", "")]

XDG_OPEN = """#!/bin/sh
printf '%s\\n' "$*" >> "$(dirname "$0")/opened"
"""


def services_required():
    return bool(os.environ.get("SPINDECK_REQUIRE_SERVICES") or os.environ.get("CI"))


def missing(what):
    print(f"needs a test service: {what}", file=sys.stderr)
    sys.exit(1 if services_required() else SKIPPED)


def wait_for(what, condition, deadline=DEADLINE):
    """The condition's first true value, polled until the deadline; fails the test after it."""
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"waited {deadline} s for {what}")
        time.sleep(0.05)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Screen:
    """What AT-SPI shows of the program, read afresh at every look (no cache)."""

    def __init__(self, pyatspi, pid):
        self.pyatspi = pyatspi
        self.pid = pid

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    app.set_cache_mask(0)
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        return None

    def descendants(self, node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            yield child
            yield from self.descendants(child)

    def shown_window(self, name):
        """The application's top-level window of that name while it is on the screen."""
        app = self.application()
        if app is None:
            return None
        for index in range(app.childCount):
            window = app.getChildAtIndex(index)
            if (window is not None and window.name == name
                    and window.getState().contains(self.pyatspi.STATE_SHOWING)):
                return window
        return None

    def find(self, node, role, name=None):
        return [child for child in self.descendants(node)
                if child.getRole() == role and (name is None or child.name == name)]

    def focused(self, node):
        return [child.name for child in self.descendants(node)
                if child.getState().contains(self.pyatspi.STATE_FOCUSED)]


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True,
                          text=True).stdout


def area(window):
    """The window's size in pixels; 0 for one gone meanwhile."""
    try:
        shell = xdotool("getwindowgeometry", "--shell", window)
    except subprocess.CalledProcessError:
        return 0
    fields = dict(line.split("=") for line in shell.split())
    return int(fields["WIDTH"]) * int(fields["HEIGHT"])


def x_windows(*search):
    """The mapped X windows the search finds, but Qt's 1x1 ones."""
    try:
        ids = xdotool("search", "--onlyvisible", *search).split()
    except subprocess.CalledProcessError:  # none found
        return []
    return [window for window in ids if area(window) > 1]


def x_window(name):
    """The mapped X window of that title, the largest."""
    return max(x_windows("--name", f"^{re.escape(name)}$"), key=area, default=None)


def menu_shown():
    """Whether a window of the program other than its two is on the screen: its menu."""
    windows = x_windows("--class", "^spindeck$")
    def name(window):
        try:
            return xdotool("getwindowname", window).strip()
        except subprocess.CalledProcessError:  # gone meanwhile
            return "Info"
    return [window for window in windows if name(window) not in ("Velmora cd-player", "Info")]


def focus_window(name):
    window = wait_for(f"the X window {name}", lambda: x_window(name))
    xdotool("windowfocus", "--sync", window)
    return window


def open_info_window(screen):
    # By the keyboard: the menu key opens the context menu (a popup, which AT-SPI does not list
    # among the windows), and About is second from its end.
    focus_window("Velmora cd-player")
    xdotool("key", "Menu")
    wait_for("the context menu", menu_shown)
    xdotool("key", "Up", "Up", "Return")
    return wait_for("the info window", lambda: screen.shown_window("Info"))


def run(program, disc, program_folder):
    if not os.environ.get("DISPLAY"):
        missing("an X server (DISPLAY)")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        missing("a session bus (DBUS_SESSION_BUS_ADDRESS)")
    try:
        import pyatspi
    except ImportError:
        missing("python3-pyatspi")

    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(os.path.join(program_folder, "main.bmp"), folder)
        # The desktop's opener, standing in for the mail program and the browser.
        bin_folder = os.path.join(folder, "bin")
        os.mkdir(bin_folder)
        opener = os.path.join(bin_folder, "xdg-open")
        with open(opener, "w", encoding="ascii") as script:
            script.write(XDG_OPEN)
        os.chmod(opener, 0o755)
        opened_log = os.path.join(bin_folder, "opened")

        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           QT_QPA_PLATFORM="xcb",
                           PATH=bin_folder + os.pathsep + os.environ.get("PATH", ""))
        player = subprocess.Popen([program, disc], cwd=folder, env=environment)
        try:
            drive(pyatspi, player, opened_log)
        finally:
            if player.poll() is None:
                player.kill()
            player.wait()


def drive(pyatspi, player, opened_log):
    screen = Screen(pyatspi, player.pid)
    frame = wait_for("the player's window on AT-SPI",
                     lambda: screen.shown_window("Velmora cd-player"))
    check(frame.getRole() == pyatspi.ROLE_FRAME, f"the player is a {frame.getRoleName()}")

    # Eight focusable, named push buttons, each pressed by its action, telling its key.
    buttons = screen.find(frame, pyatspi.ROLE_PUSH_BUTTON)
    check(sorted(button.name for button in buttons) == sorted(name for name, _ in KEYS),
          f"the buttons are {[button.name for button in buttons]}")
    for button in buttons:
        check(button.getState().contains(pyatspi.STATE_FOCUSABLE), f"{button.name} unfocusable")
        action = button.queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        check("Press" in names, f"{button.name} has the actions {names}")
        binding = action.getKeyBinding(names.index("Press"))
        check(binding == dict(KEYS)[button.name], f"{button.name}'s key is '{binding}'")

    def display():
        labels = screen.find(frame, pyatspi.ROLE_LABEL)
        return labels[0].name if len(labels) == 1 else None
    wait_for("the display to show the disc", lambda: display() == "Tracks: 4")

    # The keyboard alone: the window comes to the front with Previous focused; Tab, then Space.
    focus_window("Velmora cd-player")
    wait_for("Previous to have the focus", lambda: screen.focused(frame) == ["Previous"])
    xdotool("key", "Tab")
    wait_for("Play to have the focus", lambda: screen.focused(frame) == ["Play"])
    xdotool("key", "space")
    wait_for("the display to run through track 1",
             lambda: re.fullmatch(r"Track: 1 +Time: 0:[1-9][0-9]?", display() or ""))
    # Tab goes on round the rest of the keys, in the face's order, and back to the first.
    for name, _ in KEYS[2:] + KEYS[:1]:
        xdotool("key", "Tab")
        wait_for(f"{name} to have the focus", lambda: screen.focused(frame) == [name])

    # The info window: a frame whose links open their addresses as a click does.
    info = open_info_window(screen)
    check(info.getRole() == pyatspi.ROLE_FRAME, f"the info window is a {info.getRoleName()}")
    links = screen.find(info, pyatspi.ROLE_LINK)
    check(sorted(link.name for link in links)
          == ["Email: velmora@example.org", "Homepage: Orvane"],
          f"the links are {[link.name for link in links]}")
    for link in links:
        link.queryAction().doAction(0)

    def opened():
        try:
            with open(opened_log, encoding="utf-8") as log:
                return sorted(log.read().split())
        except FileNotFoundError:
            return []
    wait_for("both links to open", lambda: opened() == [
        "https://www.example.org/velmora/", "mailto:velmora@example.org"])

    # Escape closes it; so does its close key's action.
    focus_window("Info")
    xdotool("key", "Escape")
    wait_for("Escape to close the info window", lambda: not screen.shown_window("Info"))
    info = open_info_window(screen)
    close = screen.find(info, pyatspi.ROLE_PUSH_BUTTON, "Close")
    check(len(close) == 1, "the info window has no push button named Close")
    check(close[0].getState().contains(pyatspi.STATE_FOCUSABLE), "Close is unfocusable")
    close[0].queryAction().doAction(0)
    wait_for("the close key to close the info window", lambda: not screen.shown_window("Info"))

    # Power, through its action, ends the program.
    power = screen.find(frame, pyatspi.ROLE_PUSH_BUTTON, "Power")[0]
    power.queryAction().doAction(0)
    wait_for("Power to end the player", lambda: player.poll() is not None)
    check(player.returncode == 0, f"the player ended with {player.returncode} on Power")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        run(*sys.argv[1:])
    except AssertionError as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
