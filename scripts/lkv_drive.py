#!/usr/bin/env python3
"""Plays the tour's inputs into the game's window as real X events (xdotool), as a player would.

Usage: lkv_drive.py LOG PID [--user NAME] [--password TEXT]
Follows the game's log while the process PID runs and carries out each input the tour asks for:
  Tour: click X Y (name)   moves the pointer to X, Y of the window and clicks the left button
  Tour: type user          types NAME
  Tour: type password      types TEXT (given here, so it never passes through the log)
  Tour: type text T        types T
  Tour: hold key K S       holds key K (an X key name) down for S seconds
  Tour: hold button N S    holds mouse button N down for S seconds
Exits 0 when the game has ended, 1 when an input could not be carried out.
"""
import argparse
import os
import re
import subprocess
import sys
import time

TITLE = "Quorvane Brackenfall Dazudad"
CLICK = re.compile(r"Tour: click (-?\d+) (-?\d+) \((.*)\)$")
TYPE = re.compile(r"Tour: type (user|password|text (.*))$")
HOLD = re.compile(r"Tour: hold (key|button) (\w+) (\d+(?:\.\d+)?)$")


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("pid", type=int)
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    a = ap.parse_args()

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
            held = HOLD.search(line)
            if not click and not typed and not held:
                continue
            if window is None:
                window = find_window(a.pid)
                if window is None:
                    return 0
            try:
                if held:
                    kind, name, seconds = held.group(1), held.group(2), float(held.group(3))
                    print(f"hold {kind} {name} {seconds}", flush=True)
                    down, up = ("keydown", "keyup") if kind == "key" else ("mousedown", "mouseup")
                    xdotool(down, name)
                    time.sleep(min(seconds, 10.0))
                    xdotool(up, name)
                    time.sleep(0.15)
                elif click:
                    x, y = click.group(1), click.group(2)
                    print(f"click {x} {y} ({click.group(3)})", flush=True)
                    # Separate events a few frames apart: the pointer arrives, then the button
                    # goes down and up, as a hand would do it.
                    xdotool("mousemove", "--window", window, x, y)
                    time.sleep(0.15)
                    xdotool("mousedown", "1")
                    time.sleep(0.15)
                    xdotool("mouseup", "1")
                    time.sleep(0.15)
                else:
                    what = typed.group(1)
                    text = a.user if what == "user" else a.password if what == "password" else typed.group(2)
                    print(f"type {what if what in ('user', 'password') else repr(text)}", flush=True)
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
