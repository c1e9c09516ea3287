"""Starts lkvs from a .cfg file, asks it a query datagram, stops it with SIGTERM and checks that
it saved its files and ended cleanly, and that it named the file's misspelt keys. Then checks that
a file asking for an identity it does not give stops the start. Usage: lkvs_check.py <path of lkvs>"""
import os
import queue
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading


def main():
    exe = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="lkvs-check-") as root:
        cfg = os.path.join(root, "server.cfg")
        with open(cfg, "w") as f:
            f.write("# a server for the check\nname = Check Server\nport = 0\nbind_address = 127.0.0.1\n"
                    "slots = 24\nmin_rank = 2\npasword = secret\nslotz = 4\n[server]\nslots = 9\n")
        folder = os.path.join(root, "srv")
        proc = subprocess.Popen([exe, "--config", cfg, "--folder", folder], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l) for l in proc.stdout], daemon=True).start()
        port = None
        seen = []
        try:
            while port is None:
                line = lines.get(timeout=60)  # a hang guard only
                seen.append(line)
                if line.startswith("lkvs: running on UDP port "):
                    port = int(line.split()[-1])
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.settimeout(30)
            asked = struct.pack("<Q", 0x1122334455667788)
            sock.sendto(b"QKVQ" + asked + bytes(244), ("127.0.0.1", port))
            answer, _ = sock.recvfrom(2048)
            assert len(answer) == 256, len(answer)
            assert answer[0:4] == b"QKVA", answer[0:4]
            assert answer[4:12] == asked
            assert struct.unpack_from("<I", answer, 12)[0] == 25
            assert struct.unpack_from("<H", answer, 22)[0] == 24
            assert answer[24] == 2
            assert answer[29] == 0  # no password
            assert answer[30] == 0  # no room, no map
            assert answer[31:32 + len("Check Server")] == bytes([12]) + b"Check Server", answer[31:45]
        finally:
            proc.send_signal(signal.SIGTERM)
            rc = proc.wait(timeout=60)
        while not lines.empty():
            seen.append(lines.get())
        out = "".join(seen)
        err = proc.stderr.read()
        assert rc == 0, (rc, out, err)
        # The clean stop is the last line, on the console and in the log.
        assert out.rstrip("\n").splitlines()[-1].endswith("lkvs: stopped, files saved"), out
        for name in ("channels.cfg", "lkvs.log"):
            assert os.path.exists(os.path.join(folder, name)), name
        # One warning names both misspelt keys and the key under a section, never a value.
        warning = "unknown keys ignored (misspelt?): pasword, slotz, [server] slots"
        warned = [l for l in err.splitlines() if "unknown keys" in l]
        assert len(warned) == 1 and warning in warned[0], err
        assert "secret" not in err, err
        with open(os.path.join(folder, "lkvs.log")) as f:
            log = f.read()
        assert warning in log, log
        assert log.rstrip("\n").splitlines()[-1].endswith("lkvs: stopped, files saved"), log
        assert "secret" not in log, log

        check_identity_required(exe, root)
    print("lkvs check passed")


def check_identity_required(exe, root):
    cfg = os.path.join(root, "identity.cfg")
    with open(cfg, "w") as f:
        f.write("name = No Key\nport = 0\nbind_address = 127.0.0.1\nidentity_required = true\n")
    folder = os.path.join(root, "no-key")
    done = subprocess.run([exe, "--config", cfg, "--folder", folder], capture_output=True, text=True,
                          timeout=60)  # a hang guard only
    sentence = ("This server has no identity: name the identity file the UCP gave it (--identity FILE, or "
                "identity = FILE in server.cfg), or set identity_required = false for a server on the local "
                "network.")
    assert done.returncode == 1, (done.returncode, done.stdout, done.stderr)
    assert sentence in done.stderr, done.stderr
    assert "running on UDP port" not in done.stdout, done.stdout
    with open(os.path.join(folder, "lkvs.log")) as f:
        log = f.read()
    assert sentence in log, log

    # What the sentence names works: each flag is taken by lkvs, each key is known to server.cfg.
    missing = os.path.join(root, "missing-identity.cfg")
    for flag in re.findall(r"--[a-z-]+", sentence):
        tried = subprocess.run([exe, flag, missing, "--folder", folder], capture_output=True, text=True,
                               timeout=60)  # a hang guard only
        assert "unknown argument" not in tried.stderr, (flag, tried.stderr)
        assert "missing-identity.cfg: cannot be read" in tried.stderr, (flag, tried.stderr)
    keys = re.findall(r"([a-z_]+) = ", sentence)
    assert keys == ["identity", "identity_required"], keys
    named = os.path.join(root, "named.cfg")
    with open(named, "w") as f:
        f.write("port = 0\nbind_address = 127.0.0.1\nidentity_required = false\nidentity = %s\n" % missing)
    tried = subprocess.run([exe, "--config", named, "--folder", folder], capture_output=True, text=True,
                           timeout=60)  # a hang guard only
    assert "unknown keys" not in tried.stderr, tried.stderr
    assert "missing-identity.cfg: cannot be read" in tried.stderr, tried.stderr


if __name__ == "__main__":
    main()
