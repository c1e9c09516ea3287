#!/usr/bin/env python3
"""Plays the tour's inputs into the game's window as real X events (xdotool), as a player would.

Usage: lkv_drive.py LOG PID [--user NAME] [--password TEXT]
Follows the game's log while the process PID runs and carries out each input the tour asks for:
  Tour: click X Y (name)   moves the pointer to X, Y of the window and clicks the left button
  Tour: right-click X Y (name)  the same with the right button
  Tour: drag X0 Y0 X1 Y1 (name) presses the left button at X0, Y0, moves to X1, Y1 in steps, lets go
  Tour: type user          types NAME (with a stray letter taken back by a 10 ms BackSpace tap)
  Tour: type password      types TEXT (given here, so it never passes through the log)
  Tour: type text T        types T
  Tour: hold KEY           holds the key down (an X key name: w, space, ...)
  Tour: release KEY        lets it go
  Tour: press KEY          holds it for a moment, long enough for a frame to see it held (a chord
                           such as ctrl+z holds its keys together)
  Tour: fire               the same with the left mouse button, where the pointer is
  Tour: turn DX DY         moves the pointer by DX, DY (the relative motion the match reads)
  Tour: drag X1 Y1 X2 Y2 (name)  presses the left button at X1, Y1, moves to X2, Y2 over a few
                           frames and lets go there
Text beyond ASCII (Hangul) has no key on the X keyboard: before typing it the driver binds each
such character to a spare key code for the rest of the run, as a Korean layout would have it, so
that the tool never lends a key while the window reads the press (a lending the window looks up
late types nothing); the keys are set free again at the end.
Exits 0 when the game has ended, 1 when an input could not be carried out or the game logged a
widget id drawn twice in one window and frame.
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import time

TITLE = "Quorvane Brackenfall Dazudad"
REPEATED_ID = "UI: widget id repeated"
CLICK = re.compile(r"Tour: (click|right-click) (-?\d+) (-?\d+) \((.*)\)$")
TYPE = re.compile(r"Tour: type (user|password|text (.*))$")
KEY = re.compile(r"Tour: (hold|release|press) ([A-Za-z0-9_]+(?:\+[A-Za-z0-9_]+)*)$")
DRAG = re.compile(r"Tour: drag (-?\d+) (-?\d+) (-?\d+) (-?\d+) \((.*)\)$")
FIRE = re.compile(r"Tour: fire$")
TURN = re.compile(r"Tour: turn (-?\d+) (-?\d+)$")
DRAG = re.compile(r"Tour: drag (-?\d+) (-?\d+) (-?\d+) (-?\d+) \((.*)\)$")
# A frame of the match under X on the software renderer takes up to a tenth of a second: a key or
# button is held this long so that a frame sees it down.
HOLD = 0.3
# A tap well inside one frame.
TAP = 0.01


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    # A finished child that its parent has not reaped yet is gone for us too.
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            return f.read().split(") ")[-1][:1] != "Z"
    except OSError:
        return False


class Keymap:
    """Spare key codes of the X keyboard bound to characters it has no key for."""

    def __init__(self):
        self.x11 = None
        self.display = None
        self.bound = {}  # character -> key code

    def _open(self):
        if self.display is not None:
            return True
        name = ctypes.util.find_library("X11")
        if not name:
            return False
        x = ctypes.cdll.LoadLibrary(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x.XOpenDisplay(None)
        if not display:
            return False
        self.x11, self.display = x, display
        return True

    def bind(self, text):
        """Binds the characters of text above ASCII that have no key yet; True when all have one."""
        wanted = [c for c in dict.fromkeys(text) if ord(c) > 0x7F and c not in self.bound]
        if not wanted:
            return True
        if not self._open():
            return False
        x, d = self.x11, self.display
        low, high = ctypes.c_int(), ctypes.c_int()
        x.XDisplayKeycodes(d, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        table = x.XGetKeyboardMapping(d, low.value, count, ctypes.byref(per))
        used = set(self.bound.values())
        free = [low.value + i for i in range(count - 1, -1, -1)
                if low.value + i not in used and not any(table[i * per.value + j] for j in range(per.value))]
        x.XFree(table)
        if len(free) < len(wanted):
            return False
        for c, code in zip(wanted, free):
            keysym = (ctypes.c_ulong * 1)(0x01000000 + ord(c))
            x.XChangeKeyboardMapping(d, code, 1, keysym, 1)
            self.bound[c] = code
        x.XSync(d, 0)
        # The window reads the new keys before the first press.
        time.sleep(0.3)
        return True

    def release(self):
        if self.display is None:
            return
        for code in self.bound.values():
            self.x11.XChangeKeyboardMapping(self.display, code, 1, (ctypes.c_ulong * 1)(0), 1)
        self.x11.XSync(self.display, 0)
        self.x11.XCloseDisplay(self.display)
        self.display = None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, stdout=subprocess.DEVNULL)


def find_window(pid):
    while alive(pid):
        found = subprocess.run(["xdotool", "search", "--name", TITLE], capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.1)
    return None


def warn_if_off_screen(window):
    """A window past the screen's edge takes no pointer there: say so, since clicks then miss."""
    try:
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                               text=True).stdout
        g = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        sw, sh = map(int, subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                                         text=True).stdout.split())
        x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    except (ValueError, KeyError, OSError):
        return
    if x < 0 or y < 0 or x + w > sw or y + h > sh:
        print(f"drive: the window ({w}x{h} at {x},{y}) runs past the {sw}x{sh} screen: "
              "clicks near its edges will miss", file=sys.stderr, flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("pid", type=int)
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    a = ap.parse_args()
    keymap = Keymap()
    try:
        status = drive(a, keymap)
    finally:
        keymap.release()
    # The kit logs a widget id drawn twice in one window and frame (its clicks would be lost):
    # a run that logged one fails.
    repeats = repeated_ids(a.log)
    for line in repeats[:20]:
        print(f"lkv_drive: {line}", file=sys.stderr)
    return status or (1 if repeats else 0)


def repeated_ids(log):
    try:
        with open(log, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return []
    return [line.strip() for line in text.split("\n") if REPEATED_ID in line]


def drive(a, keymap):
    window = None
    offset = 0
    pending = ""
    while alive(a.pid):
        try:
            with open(a.log, "rb") as f:
                f.seek(offset)
                chunk = f.read()
        except OSError:
            chunk = b""
        offset += len(chunk)
        pending += chunk.decode("utf-8", "replace")
        *lines, pending = pending.split("\n")
        for line in lines:
            click = CLICK.search(line)
            typed = TYPE.search(line)
            key = KEY.search(line)
            fire = FIRE.search(line)
            turn = TURN.search(line)
            drag = DRAG.search(line)
            if not (click or typed or key or fire or turn or drag):
                continue
            if window is None:
                window = find_window(a.pid)
                if window is None:
                    return 0
                warn_if_off_screen(window)
            try:
                if click:
                    what, x, y = click.group(1), click.group(2), click.group(3)
                    button = "3" if what == "right-click" else "1"
                    print(f"{what} {x} {y} ({click.group(4)})", flush=True)
                    # Separate events a few frames apart: the pointer arrives, then the button
                    # goes down and up, as a hand would do it.
                    xdotool("mousemove", "--window", window, x, y)
                    time.sleep(0.15)
                    xdotool("mousedown", button)
                    time.sleep(0.15)
                    xdotool("mouseup", button)
                    time.sleep(0.15)
                elif drag:
                    x1, y1, x2, y2 = (int(drag.group(i)) for i in range(1, 5))
                    print(f"drag {x1} {y1} {x2} {y2} ({drag.group(5)})", flush=True)
                    xdotool("mousemove", "--window", window, str(x1), str(y1))
                    time.sleep(0.15)
                    xdotool("mousedown", "1")
                    time.sleep(0.3)
                    # Slowly, as a hand drags: a match frame drawn in software may take a while.
                    for i in range(1, 11):
                        x, y = x1 + (x2 - x1) * i // 10, y1 + (y2 - y1) * i // 10
                        xdotool("mousemove", "--window", window, str(x), str(y))
                        time.sleep(0.08)
                    time.sleep(0.5)
                    xdotool("mouseup", "1")
                    time.sleep(0.15)
                elif key:
                    what, name = key.group(1), key.group(2)
                    print(f"{what} {name}", flush=True)
                    if what == "hold":
                        xdotool("keydown", name)
                    elif what == "release":
                        xdotool("keyup", name)
                    else:
                        xdotool("keydown", name)
                        time.sleep(HOLD)
                        xdotool("keyup", name)
                    time.sleep(0.05)
                elif fire:
                    print("fire", flush=True)
                    xdotool("mousedown", "1")
                    time.sleep(HOLD)
                    xdotool("mouseup", "1")
                    time.sleep(0.05)
                elif turn:
                    dx, dy = int(turn.group(1)), int(turn.group(2))
                    print(f"turn {dx} {dy}", flush=True)
                    # In steps, as a hand moves the mouse over a few frames.
                    steps = max(1, (max(abs(dx), abs(dy)) + 39) // 40)
                    done_x = done_y = 0
                    for i in range(1, steps + 1):
                        x, y = dx * i // steps - done_x, dy * i // steps - done_y
                        done_x += x
                        done_y += y
                        xdotool("mousemove_relative", "--", str(x), str(y))
                        time.sleep(0.02)
                    time.sleep(0.05)
                else:
                    what = typed.group(1)
                    text = a.user if what == "user" else a.password if what == "password" else typed.group(2)
                    print(f"type {what if what in ('user', 'password') else repr(text)}", flush=True)
                    if what == "user":
                        # A hurried player: a stray letter, taken back by a BackSpace tapped
                        # quicker than a frame, which the game must still see.
                        xdotool("type", "--delay", "40", "--", text + "q")
                        time.sleep(0.15)
                        xdotool("keydown", "BackSpace", "sleep", str(TAP), "keyup", "BackSpace")
                    else:
                        if not keymap.bind(text):
                            print(f"lkv_drive: no spare key for {text!r}", file=sys.stderr)
                            return 1
                        xdotool("type", "--delay", "40", "--", text)
                    time.sleep(0.15)
            except subprocess.CalledProcessError as e:
                if not alive(a.pid):
                    return 0
                print(f"lkv_drive: {e}", file=sys.stderr)
                return 1
        time.sleep(0.05)
    return 0


if __name__ == "__main__":
    sys.exit(main())
