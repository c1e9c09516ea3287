"""Starts lkvs from a .cfg file, asks it a query datagram, stops it with SIGTERM and checks that
it saved its files and ended cleanly. Usage: lkvs_check.py <path of lkvs>"""
import os
import queue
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
                    "slots = 24\nmin_rank = 2\n")
        folder = os.path.join(root, "srv")
        proc = subprocess.Popen([exe, "--config", cfg, "--folder", folder], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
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
        assert rc == 0, (rc, out)
        assert "lkvs: stopped, files saved" in out, out
        for name in ("channels.cfg", "lkvs.log"):
            assert os.path.exists(os.path.join(folder, name)), name
    print("lkvs check passed")


if __name__ == "__main__":
    main()
