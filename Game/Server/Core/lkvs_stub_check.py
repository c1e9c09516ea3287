"""Starts the stand-in web service and lkvs with --packs, --kesl and --identity against it, and
checks that the server serves its pack and gets listed, then stops both.
Usage: lkvs_stub_check.py <lkvs> <make_client_folder> <webstub.py>"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

GUARD = 60  # seconds; a hang guard only


def admin(hello, method, route, body):
    req = urllib.request.Request(hello["url"].rstrip("/") + route, method=method,
                                 data=json.dumps(body).encode(),
                                 headers={"X-Stub-Token": hello["admin_token"],
                                          "Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=GUARD) as r:
        return json.loads(r.read())


def main():
    lkvs, make_folder, webstub = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="lkvs-stub-") as root:
        subprocess.run([make_folder, "--packs", os.path.join(root, "packs"), os.path.join(root, "client")],
                       check=True, capture_output=True, timeout=GUARD)
        stub = subprocess.Popen(["/usr/bin/python3", webstub, "--watch-stdin", "--port", "0"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True)
        server = None
        try:
            hello = json.loads(stub.stdout.readline())
            seed = os.urandom(32)
            public = Ed25519PrivateKey.from_private_bytes(seed).public_key().public_bytes(
                Encoding.Raw, PublicFormat.Raw).hex()
            sid = admin(hello, "POST", "/_stub/server", {"pubkey": public, "name": "Stub Check",
                                                        "listed": True})["id"]
            identity = os.path.join(root, "identity.cfg")
            with open(identity, "w") as f:
                f.write("server_id = %d\nseed = %s\n" % (sid, seed.hex()))
            os.chmod(identity, 0o600)
            cfg = os.path.join(root, "server.cfg")
            with open(cfg, "w") as f:
                f.write("name = Stub Check\nport = 0\nbind_address = 127.0.0.1\n")
            folder = os.path.join(root, "srv")
            server = subprocess.Popen([lkvs, "--config", cfg, "--folder", folder, "--packs",
                                       os.path.join(root, "packs"), "--kesl", hello["url"],
                                       "--identity", identity],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            log_path = os.path.join(folder, "lkvs.log")
            wanted = ("Packs: 1, ", "Kesl: listed at ")
            log = ""
            give_up = time.monotonic() + GUARD
            while time.monotonic() < give_up and not all(w in log for w in wanted):
                time.sleep(0.2)
                if os.path.exists(log_path):
                    with open(log_path) as f:
                        log = f.read()
                assert server.poll() is None, log
            for w in wanted:
                assert w in log, log
            assert seed.hex() not in log, "the identity's seed is in the log"
        finally:
            if server:
                server.send_signal(signal.SIGTERM)
                rc = server.wait(timeout=GUARD)
                assert rc == 0, rc
            stub.stdin.close()
            stub.wait(timeout=GUARD)
    print("lkvs on the stand-in passed")


if __name__ == "__main__":
    main()
