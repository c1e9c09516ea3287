"""The Windows game server under Wine beside Linux programs: starts the stand-in web service,
registers a server identity with it, runs lkvs.exe (through wine) on it with a pack and a client
folder, checks that it is listed and answers a query, lets the Linux join tool sign in and join it
the way the game does (pack download and all), then has the Linux game play the tour's quick run
on it (a room with bots and a match, under a virtual display of its own), then stops it with Ctrl+C
and checks that it saved its files and said so last.
Usage: windows_server_check.py LKVS_EXE LINUX_BUILD WEBSTUB_PY"""
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

GUARD = 120  # seconds; a hang guard only


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def admin(hello, route, body):
    req = urllib.request.Request(hello["url"].rstrip("/") + route, method="POST", data=json.dumps(body).encode(),
                                 headers={"X-Stub-Token": hello["admin_token"], "Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=GUARD) as r:
        return json.loads(r.read())


def post(hello, route, body, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    req = urllib.request.Request(hello["url"].rstrip("/") + route, method="POST", data=json.dumps(body).encode(),
                                 headers=headers)
    with urllib.request.urlopen(req, timeout=GUARD) as r:
        return json.loads(r.read())


def wait_for(path, wanted, server):
    text = ""
    give_up = time.monotonic() + GUARD
    while time.monotonic() < give_up and not all(w in text for w in wanted):
        time.sleep(0.2)
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                text = f.read()
        assert server.poll() is None, text
    for w in wanted:
        assert w in text, (w, text)
    return text


def query(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(GUARD)
    asked = struct.pack("<Q", 0x1122334455667788)
    s.sendto(b"QKVQ" + asked + bytes(244), ("127.0.0.1", port))
    answer, _ = s.recvfrom(2048)
    assert len(answer) == 256 and answer[0:4] == b"QKVA" and answer[4:12] == asked, answer[:12]
    return answer


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    exe, linux, webstub = sys.argv[1:4]
    tool = lambda name: next(os.path.join(d, name) for d, _, files in os.walk(linux) if name in files)
    with tempfile.TemporaryDirectory(prefix="lkvs-win-") as root:
        client = os.path.join(root, "client")
        packs = os.path.join(root, "packs")
        subprocess.run([tool("make_client_folder"), "--packs", packs, client], check=True, capture_output=True,
                       timeout=GUARD)
        stub = subprocess.Popen(["/usr/bin/python3", webstub, "--watch-stdin", "--port", "0", "--dev",
                                 "--seed-account", "winplayer:secret123"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        server = None
        try:
            hello = json.loads(stub.stdout.readline())
            seed = os.urandom(32)
            public = Ed25519PrivateKey.from_private_bytes(seed).public_key().public_bytes(
                Encoding.Raw, PublicFormat.Raw).hex()
            sid = admin(hello, "/_stub/server", {"pubkey": public, "name": "Wine Server", "listed": True})["id"]
            identity = os.path.join(root, "identity.cfg")
            with open(identity, "w") as f:
                f.write("server_id = %d\nseed = %s\n" % (sid, seed.hex()))
            os.chmod(identity, 0o600)
            port = free_port()
            cfg = os.path.join(root, "server.cfg")
            with open(cfg, "w") as f:
                f.write("name = Wine Server\nport = %d\nbind_address = 127.0.0.1\nslots = 24\n" % port)
            folder = os.path.join(root, "srv")
            server = subprocess.Popen(["wine", exe, "--config", windows_path(cfg), "--folder", windows_path(folder),
                                       "--packs", windows_path(packs), "--data", windows_path(client),
                                       "--kesl", hello["url"], "--identity", windows_path(identity)],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            log_path = os.path.join(folder, "lkvs.log")
            wait_for(log_path, ("Packs: 1, ", "Kesl: listed at "), server)
            answer = query(port)
            assert answer[31:32 + len("Wine Server")] == bytes([11]) + b"Wine Server", answer[31:45]

            # The player's code name, chosen once as the game asks for it.
            token = post(hello, "/v1/session", {"username": "winplayer", "password": "secret123"})["token"]
            post(hello, "/v1/account/codename", {"name": "WinPlayer"}, token)
            env = dict(os.environ, LKV_PASS="secret123")
            join = subprocess.run([tool("lkv_packjoin"), "--kesl", hello["url"], "--user", "winplayer", "--data", client,
                                   "--cache", os.path.join(root, "cache"), "--yes", "127.0.0.1:%d" % port],
                                  env=env, capture_output=True, text=True, timeout=GUARD)
            assert join.returncode == 0, (join.stdout, join.stderr)
            print(join.stdout.strip().splitlines()[-1])
            log = wait_for(log_path, ("joined",), server)
            # The Linux game plays a match with bots on it: the tour's quick run, joined by address.
            tour = os.path.join(root, "tour")
            env = dict(os.environ, LOCALAPPDATA=os.path.join(root, "appdata"), XDG_DATA_HOME=os.path.join(root, "data"))
            played = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", tool("lkv"), "--data", client,
                                     "--kesl", hello["url"], "--autotest", tour, "--quick", "--size", "960x540",
                                     "--server", "127.0.0.1:%d" % port], env=env, capture_output=True, text=True,
                                    timeout=GUARD * 5)
            check = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "tour_check.py"), tour,
                                    "--status", str(played.returncode), "--expect", "11_match"],
                                   capture_output=True, text=True, timeout=GUARD)
            assert check.returncode == 0, (check.stdout, played.stdout[-2000:])
            print("the Linux game played a match on it: " + check.stdout.strip().splitlines()[-1])
            log = wait_for(log_path, (" made room ", " starts "), server)
            assert seed.hex() not in log, "the identity's seed is in the log"
        finally:
            if server:
                # Wine hands the console's Ctrl+C to the program, which stops as on SIGTERM.
                server.send_signal(signal.SIGINT)
                out, _ = server.communicate(timeout=GUARD)
                assert server.returncode == 0, (server.returncode, out)
                assert out.rstrip("\n").splitlines()[-1].endswith("lkvs: stopped, files saved"), out
            stub.stdin.close()
            stub.wait(timeout=GUARD)
    print("the Windows server under Wine passed")


if __name__ == "__main__":
    main()
