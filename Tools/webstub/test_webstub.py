"""Self tests of webstub. Run: /usr/bin/python3 -m unittest -v test_webstub"""

import base64
import hashlib
import http.client
import json
import os
import secrets
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

import webstub

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "webstub.py")
WAIT = 30  # hang guard only


class GameServerKey:
    """A game server's key, signing requests the way the format says."""

    def __init__(self):
        self.key = Ed25519PrivateKey.generate()
        self.pub = self.key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw).hex()

    def headers(self, sid, method, path, body, when, nonce=None):
        nonce = nonce or secrets.token_hex(16)
        text = "%s\n%s\n%d\n%s\n%s" % (method, path, when, nonce, hashlib.sha256(body).hexdigest())
        sig = base64.b64encode(self.key.sign(text.encode())).decode()
        return {"X-KESL-Server": str(sid), "X-KESL-Time": str(when), "X-KESL-Nonce": nonce,
                "X-KESL-Sig": sig}


class Running:
    """A stub served in this process on a free port."""

    def __init__(self, **opts):
        opts.setdefault("admin_token", "admintoken")
        opts.setdefault("quiet", True)
        # A still clock: window edges are exact, whatever the machine's speed.
        opts.setdefault("clock", lambda: 1_800_000_000)
        self.stub, self.server = webstub.start(webstub.Options(**opts))
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(WAIT)

    def request(self, method, path, body=None, headers=None, raw=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        data = raw if raw is not None else (b"" if body is None else json.dumps(body).encode())
        hdrs = dict(headers or {})
        if data or method == "POST":
            hdrs.setdefault("Content-Length", str(len(data)))
        conn.request(method, path, body=data if data else None, headers=hdrs)
        resp = conn.getresponse()
        payload = resp.read()
        conn.close()
        try:
            parsed = json.loads(payload) if payload else None
        except ValueError:
            parsed = None
        return resp.status, parsed, payload, resp

    def admin(self, method, path, body=None):
        status, js, _, _ = self.request(method, path, body, {"X-Stub-Token": "admintoken"})
        return status, js

    def signed(self, key, sid, method, path, body=None, when=None, nonce=None, raw=None):
        data = raw if raw is not None else (b"" if body is None else json.dumps(body).encode())
        when = self.stub.now() if when is None else when
        h = key.headers(sid, method, path, data, when, nonce)
        return self.request(method, path, raw=data, headers=h)

    def last_log(self):
        _, js = self.admin("GET", "/_stub/log?since=0")
        return js["entries"][-1]


class StubCase(unittest.TestCase):
    def setUp(self):
        self.s = Running()
        self.addCleanup(self.s.close)

    def register(self):
        key = GameServerKey()
        _, js = self.s.admin("POST", "/_stub/server", {"pubkey": key.pub, "name": "T"})
        return key, js["id"]

    def player(self, name="alice", code="Alice", **extra):
        body = {"username": name, "password": "password1", "code_name": code}
        body.update(extra)
        _, js = self.s.admin("POST", "/_stub/account", body)
        return js["id"], {"Authorization": "Bearer " + js["token"]}


class LibraryAndFormats(unittest.TestCase):
    def test_rfc8032_test1_through_library(self):
        seed = bytes.fromhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
        key = Ed25519PrivateKey.from_private_bytes(seed)
        pub = key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
        self.assertEqual(pub.hex(),
                         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
        self.assertEqual(key.sign(b"").hex(),
                         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")

    def test_canonical_text_worked_by_hand(self):
        body = b'{"a":1}'
        expected = (b"POST\n/api/v1/server/heartbeat?x=1\n1700000000\n"
                    b"00112233445566778899aabbccddeeff\n"
                    + hashlib.sha256(body).hexdigest().encode())
        got = webstub.canonical_text("POST", "/api/v1/server/heartbeat?x=1", "1700000000",
                                     "00112233445566778899aabbccddeeff", body)
        self.assertEqual(got, expected)
        self.assertFalse(got.endswith(b"\n"))
        # An empty body hashes the empty input.
        self.assertTrue(webstub.canonical_text("GET", "/", "0", "n", b"").endswith(
            b"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"))

    def test_strict_base64_of_signatures(self):
        good = base64.b64encode(bytes(64)).decode()
        self.assertEqual(len(webstub.decode_std_b64(good)), 64)
        for bad in (good.rstrip("="), good.replace("A", "-", 1), good + "=", " " + good, ""):
            self.assertNotEqual(webstub.decode_std_b64(bad) and len(webstub.decode_std_b64(bad)),
                                64, bad)


class Verification(StubCase):
    def test_the_five_refusal_codes(self):
        key, sid = self.register()
        other = GameServerKey()
        path = "/v1/server/presence"
        body = json.dumps({"players": []}).encode()
        now = self.s.stub.now()

        def good(**over):
            h = key.headers(sid, "POST", path, body, now)
            h.update(over)
            return h

        used = key.headers(sid, "POST", path, body, now)
        self.assertEqual(self.s.request("POST", path, raw=body, headers=used)[0], 200)
        cases = [
            ("no headers", {}, "bad_headers"),
            ("time with leading zero", good(**{"X-KESL-Time": "0" + str(now)}), "bad_headers"),
            ("upper-case nonce", good(**{"X-KESL-Nonce": "AB" * 16}), "bad_headers"),
            ("short nonce", good(**{"X-KESL-Nonce": "ab" * 15}), "bad_headers"),
            ("server id not a number", good(**{"X-KESL-Server": "1x"}), "bad_headers"),
            ("server id above u64", good(**{"X-KESL-Server": str(1 << 64)}), "bad_headers"),
            ("63-byte signature", good(**{"X-KESL-Sig": base64.b64encode(bytes(63)).decode()}),
             "bad_headers"),
            ("unknown server", other.headers(sid + 100, "POST", path, body, now), "unknown_server"),
            ("stale", key.headers(sid, "POST", path, body, now - 301), "stale"),
            ("future", key.headers(sid, "POST", path, body, now + 301), "stale"),
            ("other key", other.headers(sid, "POST", path, body, now), "bad_signature"),
            ("signed another path", dict(key.headers(sid, "POST", "/v1/server/profile", body, now)),
             "bad_signature"),
            ("replayed", used, "replay"),
        ]
        for name, headers, code in cases:
            with self.subTest(name):
                status, js, _, _ = self.s.request("POST", path, raw=body, headers=headers)
                self.assertEqual((status, js["code"]), (401, code))
                self.assertEqual(self.s.last_log()["verify"], code)
        # One body byte changed in flight.
        h = key.headers(sid, "POST", path, body, now)
        status, js, _, _ = self.s.request("POST", path, raw=body.replace(b"[]", b"[ ]"), headers=h)
        self.assertEqual((status, js["code"]), (401, "bad_signature"))

    def test_time_window_edge(self):
        key, sid = self.register()
        now = self.s.stub.now()
        for when, ok in ((now - 300, True), (now + 300, True), (now - 301, False)):
            with self.subTest(when=when - now):
                status = self.s.signed(key, sid, "GET", "/v1/server/ksshop", when=when)[0]
                self.assertEqual(status, 200 if ok else 401)

    def test_replay_window_edge(self):
        key, sid = self.register()
        nonce = secrets.token_hex(16)
        t0 = self.s.stub.now()
        self.assertEqual(self.s.signed(key, sid, "GET", "/v1/server/ksshop", nonce=nonce)[0], 200)
        # Inside the window (2 x 300 s) the nonce is refused, whatever the time says.
        self.s.stub.clock_offset = 600
        status, js, _, _ = self.s.signed(key, sid, "GET", "/v1/server/ksshop", nonce=nonce,
                                         when=t0 + 400)
        self.assertEqual((status, js["code"]), (401, "replay"))
        # Just past it the pair has been forgotten.
        self.s.stub.clock_offset = 601
        self.assertEqual(self.s.signed(key, sid, "GET", "/v1/server/ksshop", nonce=nonce,
                                       when=t0 + 400)[0], 200)

    def test_base_path_is_signed(self):
        s = Running(base_path="/api")
        self.addCleanup(s.close)
        key = GameServerKey()
        _, js = s.admin("POST", "/api/_stub/server", {"pubkey": key.pub})
        sid = js["id"]
        self.assertEqual(s.signed(key, sid, "GET", "/api/v1/server/ksshop")[0], 200)
        now = s.stub.now()
        h = key.headers(sid, "GET", "/v1/server/ksshop", b"", now)
        self.assertEqual(s.request("GET", "/api/v1/server/ksshop", headers=h)[1]["code"],
                         "bad_signature")
        self.assertEqual(s.request("GET", "/v1/status")[0], 404)

    def test_query_is_part_of_signed_path(self):
        key, sid = self.register()
        now = self.s.stub.now()
        h = key.headers(sid, "GET", "/v1/server/ksshop", b"", now)
        status, js, _, _ = self.s.request("GET", "/v1/server/ksshop?x=1", headers=h)
        self.assertEqual((status, js["code"]), (401, "bad_signature"))
        self.assertEqual(self.s.signed(key, sid, "GET", "/v1/server/ksshop?x=1")[0], 200)


def decode_ticket(ticket):
    payload, slot, sig = ticket.split(".")
    pad = lambda t: t + "=" * (-len(t) % 4)
    return (base64.b64decode(pad(payload), altchars=b"-_"), slot,
            base64.b64decode(pad(sig), altchars=b"-_"))


class TicketsAndBodies(StubCase):
    def test_ticket_round_trip(self):
        _, js, _, _ = self.s.request("GET", "/v1/status")
        pub = bytes.fromhex(js["keys"]["0"])
        key, sid = self.register()
        aid, auth = self.player(xp=1234, global_role=2)
        status, js, _, _ = self.s.request("POST", "/v1/ticket", {"server": sid}, auth)
        self.assertEqual(status, 200)
        self.assertEqual(js["blocked_packs"], [])
        taken = "ab" * 32
        self.assertEqual(self.s.admin("POST", "/_stub/blocked-packs", {"packs": [taken]})[0], 200)
        self.assertEqual(self.s.admin("POST", "/_stub/blocked-packs", {"packs": "x"})[0], 400)
        _, again, _, _ = self.s.request("POST", "/v1/ticket", {"server": sid}, auth)
        self.assertEqual(again["blocked_packs"], [taken])
        payload, slot, sig = decode_ticket(js["ticket"])
        self.assertEqual(slot, "0")
        self.assertEqual(len(sig), 64)
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
        Ed25519PublicKey.from_public_bytes(pub).verify(sig, payload)
        p = json.loads(payload)
        self.assertEqual(list(p), ["v", "aid", "cn", "xp", "rank", "grole", "sid", "iat", "exp",
                                   "nonce", "rev", "gmute", "intent"])
        self.assertEqual((p["v"], p["aid"], p["cn"], p["xp"], p["grole"], p["sid"]),
                         (1, aid, "Alice", 1234, 2, sid))
        self.assertEqual(p["exp"] - p["iat"], 120)
        self.assertRegex(p["nonce"], r"^[0-9a-f]{32}$")
        self.assertEqual(p["intent"], {"friend": 0, "channel": 0, "room": 0})
        self.assertNotIn(b" ", payload)

    def test_ticket_refusals(self):
        _, auth = self.player(code="")
        key, sid = self.register()
        status, js, _, _ = self.s.request("POST", "/v1/ticket", {"server": sid}, auth)
        self.assertEqual((status, js["error"]), (409, "Choose a code name first."))
        status, js, _, _ = self.s.request("POST", "/v1/ticket", {"server": sid + 9}, auth)
        self.assertEqual(status, 404)

    def test_faulty_tickets(self):
        key, sid = self.register()
        aid, _ = self.player()
        pub = bytes.fromhex(self.s.stub.slot0)
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
        verifies = lambda sig, payload: _verifies(Ed25519PublicKey.from_public_bytes(pub), sig,
                                                  payload)
        cases = [
            ({}, lambda p, slot, sig, t: verifies(sig, p) and slot == "0"),
            ({"v": 2}, lambda p, slot, sig, t: json.loads(p)["v"] == 2 and verifies(sig, p)),
            ({"slot": 7}, lambda p, slot, sig, t: slot == "7"),
            ({"flip": "slot"}, lambda p, slot, sig, t: slot == "1"),
            ({"nonce_len": 15}, lambda p, slot, sig, t: len(json.loads(p)["nonce"]) == 15),
            ({"sig_len": 63}, lambda p, slot, sig, t: len(sig) == 63),
            ({"sig_len": 65}, lambda p, slot, sig, t: len(sig) == 65),
            ({"flip": "signature"}, lambda p, slot, sig, t: not verifies(sig, p)),
            ({"flip": "payload"}, lambda p, slot, sig, t: not verifies(sig, p)),
            ({"ttl": -10}, lambda p, slot, sig, t: json.loads(p)["exp"] < json.loads(p)["iat"]),
            ({"iat_shift": 3600}, lambda p, slot, sig, t:
             json.loads(p)["iat"] >= self.s.stub.now() + 3600 - 5),
            ({"alphabet": "url"}, lambda p, slot, sig, t: "+" not in t and "/" not in t),
        ]
        for extra, check in cases:
            with self.subTest(extra):
                body = {"account": aid, "server": sid}
                body.update(extra)
                status, js = self.s.admin("POST", "/_stub/ticket", body)
                self.assertEqual(status, 200)
                p, slot, sig = decode_ticket(js["ticket"])
                self.assertTrue(check(p, slot, sig, js["ticket"]))

    def test_server_list_signed_body(self):
        key, sid = self.register()
        self.s.signed(key, sid, "POST", "/v1/server/heartbeat",
                      {"name": "T", "listed": True, "port": 27240, "players": 3, "slots": 16})
        status, js, raw, resp = self.s.request("GET", "/v1/servers")
        self.assertEqual(status, 200)
        slot, _, sig = resp.getheader("x-kesl-sig").partition(".")
        self.assertEqual(slot, "0")
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
        pub = Ed25519PublicKey.from_public_bytes(bytes.fromhex(self.s.stub.slot0))
        self.assertTrue(_verifies(pub, base64.b64decode(sig, validate=True), raw))
        flipped = bytes([raw[0] ^ 1]) + raw[1:]
        self.assertFalse(_verifies(pub, base64.b64decode(sig), flipped))
        [entry] = js["servers"]
        self.assertEqual((entry["id"], entry["address"], entry["port"], entry["players"]),
                         (sid, "127.0.0.1", 27240, 3))
        # A server that asks not to be listed leaves the list.
        self.s.signed(key, sid, "POST", "/v1/server/heartbeat", {"listed": False})
        self.assertEqual(self.s.request("GET", "/v1/servers")[1]["servers"], [])


def _verifies(pub, sig, payload):
    try:
        pub.verify(sig, payload)
        return True
    except Exception:
        return False


class BadInput(StubCase):
    def test_malformed_requests_are_refused_not_crashed(self):
        key, sid = self.register()
        _, auth = self.player()
        cases = [
            ("POST", "/v1/server/heartbeat", b"not json", True, 400),
            ("POST", "/v1/server/heartbeat", b"[1,2]", True, 400),
            ("POST", "/v1/server/heartbeat", b"", True, 400),
            ("POST", "/v1/server/heartbeat", b"\xff\xfe", True, 400),
            ("POST", "/v1/server/heartbeat", b"[" * 100000, True, 400),
            ("POST", "/v1/server/presence", b'{"players": 5}', True, 400),
            ("POST", "/v1/server/presence", b'{"players": [1, {"account": "x"}]}', True, 200),
            ("POST", "/v1/server/profile", b'{"account": "x"}', True, 404),
            ("POST", "/v1/server/profile", b'{"account": 1e400}', True, 404),
            ("POST", "/v1/server/report", b'{"players": []}', True, 400),
            ("POST", "/v1/server/report", b'{"match_id": 1, "players": [7, null]}', True, 200),
            ("POST", "/v1/server/sale", b'{"account": 1, "approval": []}', True, 409),
            ("POST", "/v1/server/sellback", b'{"account": 1, "amount": "x"}', True, 400),
            ("POST", "/v1/server/reach-results", b'{"results": {}}', True, 400),
            ("POST", "/v1/server/heartbeat", b'{"listed": true}', False, 401),
            ("POST", "/v1/account/create", b'{"username": 5, "password": null}', False, 400),
            ("POST", "/v1/account/create", b'{"username": "a\\u0001bc", "password": "12345678"}',
             False, 400),
            ("POST", "/v1/session", b'{}', False, 401),
            ("POST", "/v1/ticket", b'{"server": "abc"}', "auth", 404),
            ("POST", "/v1/account/codename", b'{"name": ["x"]}', "auth", 400),
            ("POST", "/v1/thispc", b'{"pubkey": "zz"}', "auth", 400),
            ("POST", "/v1/thispc", b'{"pubkey": "00"}', False, 401),
            ("GET", "/v1/me", b"", False, 401),
            ("GET", "/nowhere", b"", False, 404),
            ("GET", "/_stub/state", b"", False, 404),
        ]
        for method, path, raw, signed, expect in cases:
            with self.subTest(path=path, raw=raw[:40]):
                if signed is True:
                    status = self.s.signed(key, sid, method, path, raw=raw)[0]
                else:
                    status = self.s.request(method, path, raw=raw,
                                            headers=auth if signed == "auth" else {})[0]
                self.assertEqual(status, expect)
        self.assertEqual(self.s.request("GET", "/v1/status")[0], 200)
        for odd in ({"slot": "", "flip": "slot", "fields": 5}, {"v": None, "ttl": "x"}):
            with self.subTest(odd):
                self.assertEqual(self.s.admin("POST", "/_stub/ticket", odd)[0], 200)

    def test_bad_lengths(self):
        conn = socket.create_connection(("127.0.0.1", self.s.port), timeout=WAIT)
        conn.sendall(b"POST /v1/session HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     b"Content-Length: %d\r\n\r\n" % (8 * 1024 * 1024 + 1))
        self.assertIn(b" 413 ", conn.recv(4096))
        conn.close()
        for length in (b"-1", b"abc"):
            conn = socket.create_connection(("127.0.0.1", self.s.port), timeout=WAIT)
            conn.sendall(b"POST /v1/session HTTP/1.1\r\nContent-Length: " + length + b"\r\n\r\n")
            self.assertIn(b" 400 ", conn.recv(4096))
            conn.close()

    def test_foreign_host_header_is_refused(self):
        status = self.s.request("GET", "/v1/status", headers={"Host": "evil.example:80"})[0]
        self.assertEqual(status, 403)
        status = self.s.request("GET", "/v1/status", headers={"Host": "localhost:1"})[0]
        self.assertEqual(status, 200)

    def test_handler_fault_is_a_500_and_the_stub_lives_on(self):
        original = webstub.ROUTES[("GET", "/v1/status")]
        webstub.ROUTES[("GET", "/v1/status")] = ("public", lambda stub, req: 1 / 0)
        try:
            stderr, sys.stderr = sys.stderr, open(os.devnull, "w")
            try:
                status = self.s.request("GET", "/v1/status")[0]
            finally:
                sys.stderr.close()
                sys.stderr = stderr
        finally:
            webstub.ROUTES[("GET", "/v1/status")] = original
        self.assertEqual(status, 500)
        self.assertEqual(self.s.request("GET", "/v1/status")[0], 200)


class ClientRoutes(StubCase):
    def test_account_road(self):
        create = {"username": "  bob  ", "password": "longpass1", "platform": "windows"}
        status, js, _, _ = self.s.request("POST", "/v1/account/create", create)
        self.assertEqual(status, 200)
        self.assertEqual((js["username"], js["must_change"], js["me"]["code_name"]),
                         ("bob", False, ""))
        self.assertRegex(js["token"], r"^[0-9a-f]{32}$")
        auth = {"Authorization": "Bearer " + js["token"]}
        status, js, _, _ = self.s.request("POST", "/v1/account/create",
                                          dict(create, username="BOB"))
        self.assertEqual((status, js["code"], js["error"]), (409, "taken", "That user name is taken."))
        for bad in ({"username": "ab", "password": "longpass1"},
                    {"username": "x" * 25, "password": "longpass1"},
                    {"username": "carol", "password": "short"}):
            with self.subTest(bad):
                self.assertEqual(self.s.request("POST", "/v1/account/create", bad)[0], 400)
        status, js, _, _ = self.s.request("POST", "/v1/session",
                                          {"username": "bob", "password": "wrongpass"})
        self.assertEqual((status, js["error"]), (401, "Wrong user name or password."))
        status, js, _, _ = self.s.request("POST", "/v1/session",
                                          {"username": "bob", "password": "longpass1"})
        self.assertEqual(status, 200)
        second = {"Authorization": "Bearer " + js["token"]}

        status, me, _, _ = self.s.request("GET", "/v1/me", headers=auth)
        self.assertEqual(status, 200)
        for k in ("id", "code_name", "free_rename", "global_role", "xp", "sp", "coins",
                  "must_change", "presence", "messages_from", "invites", "xp_limit", "now", "rev"):
            self.assertIn(k, me)
        self.assertEqual(me["xp_limit"]["levels_left"], 25)

        self.player("other", "Taken")
        status, js, _, _ = self.s.request("POST", "/v1/account/codename",
                                          {"name": "taken", "force": 1}, auth)
        self.assertEqual((status, js["code"]), (409, "taken"))
        self.assertEqual(self.s.request("POST", "/v1/account/codename", {"name": "B"}, auth)[0], 400)
        # A new soldier starts in a free force: a sold one is the Character Shop's.
        status, js, _, _ = self.s.request("POST", "/v1/account/codename", {"name": "Bobby", "force": 3}, auth)
        self.assertEqual((status, js["code"]), (409, "not_held"))
        status, js, _, _ = self.s.request("POST", "/v1/account/codename",
                                          {"name": " Bobby ", "force": 0}, auth)
        self.assertEqual((status, js["code_name"]), (200, "Bobby"))
        self.assertGreater(js["rev"], me["rev"])

        self.assertEqual(self.s.request("POST", "/v1/social/settings",
                                        {"presence": 2, "messages_from": 1}, auth)[0], 200)
        self.assertEqual(self.s.request("POST", "/v1/social/settings", {"invites": False}, auth)[0],
                         200)
        me = self.s.request("GET", "/v1/me", headers=auth)[1]
        self.assertEqual((me["presence"], me["messages_from"], me["invites"]), (2, 1, False))

        status, js, _, _ = self.s.request("POST", "/v1/poll", {"cursor": 4, "first": True}, auth)
        self.assertEqual((status, js["cursor"], js["events"]), (200, 4, []))
        self.assertEqual(self.s.request("POST", "/v1/poll", {"away": True}, auth)[0], 200)

        self.assertEqual(self.s.request("POST", "/v1/session/end", {}, auth)[0], 200)
        status, js, _, _ = self.s.request("GET", "/v1/me", headers=auth)
        self.assertEqual((status, js["code"], js["error"]),
                         (401, "signed_out", "Your sign-in has run out."))
        self.assertEqual(self.s.request("GET", "/v1/me", headers=second)[0], 200)

    def test_log_keeps_no_secret(self):
        self.s.request("POST", "/v1/account/create",
                       {"username": "dave", "password": "hunter2hunter2"})
        status, js, _, _ = self.s.request("POST", "/v1/session",
                                          {"username": "dave", "password": "hunter2hunter2"})
        token = js["token"]
        self.s.request("GET", "/v1/me", headers={"Authorization": "Bearer " + token})
        _, log = self.s.admin("GET", "/_stub/log?since=0")
        text = json.dumps(log)
        self.assertNotIn("hunter2", text)
        self.assertNotIn(token, text)
        self.assertEqual(log["entries"][-1]["bearer"], webstub.token_hash(token))
        self.assertEqual(log["next"], log["entries"][-1]["seq"])
        _, later = self.s.admin("GET", "/_stub/log?since=%d" % log["next"])
        self.assertEqual([e["path"] for e in later["entries"]], ["/_stub/log?since=0"])
        _, state = self.s.admin("GET", "/_stub/state")
        self.assertNotIn("hunter2", json.dumps(state))
        self.assertNotIn(token, json.dumps(state))

    def test_this_pc_registers_a_server_that_signs(self):
        aid, auth = self.player()
        key = GameServerKey()
        self.assertEqual(self.s.request("POST", "/v1/thispc", {"pubkey": key.pub})[0], 401)
        status, js, _, _ = self.s.request("POST", "/v1/thispc", {"pubkey": key.pub}, auth)
        self.assertEqual(status, 200)
        sid = js["server_id"]
        status, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/heartbeat",
                                         {"name": "This PC", "port": 27240, "listed": False})
        self.assertEqual(status, 200)
        self.assertEqual((js["owner"], js["tier"], js["listed"], js["address"], js["port"]),
                         (aid, 0, False, "127.0.0.1", 27240))
        self.assertEqual(self.s.last_log()["verify"], "ok")
        status, js, _, _ = self.s.request("POST", "/v1/ticket", {"server": sid}, auth)
        self.assertEqual(status, 200)


class ServerRoutes(StubCase):
    def test_heartbeat_commands_until_done(self):
        key, sid = self.register()
        _, cmd = self.s.admin("POST", "/_stub/command", {"server": sid, "op": "kick", "account": 4,
                                                         "why": "cheating"})
        _, cmd2 = self.s.admin("POST", "/_stub/command", {"server": sid, "op": "broadcast",
                                                          "text": "hi"})
        beat = {"listed": True, "port": 1, "done": []}
        _, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/heartbeat", beat)
        self.assertEqual([c["id"] for c in js["commands"]], [cmd["id"], cmd2["id"]])
        self.assertEqual(js["commands"][0]["op"], "kick")
        self.assertEqual(js["events"], {"sp_pct": 100, "xp_pct": 100})
        for k in ("tier", "listed", "not_listed_why", "address", "port", "owner", "ks_shop_rev",
                  "time"):
            self.assertIn(k, js)
        beat["done"] = [{"id": cmd["id"], "result": "kicked"}]
        _, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/heartbeat", beat)
        self.assertEqual([c["id"] for c in js["commands"]], [cmd2["id"]])
        self.s.admin("POST", "/_stub/server", {"id": sid, "listed": False, "tier": 1})
        _, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/heartbeat", beat)
        self.assertEqual((js["listed"], js["tier"]), (False, 1))
        self.assertNotEqual(js["not_listed_why"], "")

    def test_service_shop(self):
        key, sid = self.register()
        _, js, _, _ = self.s.signed(key, sid, "GET", "/v1/server/ksshop")
        self.assertEqual(len(js["config"]["entries"]), 1)
        rev = self.s.signed(key, sid, "POST", "/v1/server/heartbeat", {})[1]["ks_shop_rev"]
        new = {"config": {"entries": [], "marquee": "hello"}}
        status, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/ksshop", new)
        self.assertEqual(status, 403)
        self.s.admin("POST", "/_stub/server", {"id": sid, "tier": 2})
        self.assertEqual(self.s.signed(key, sid, "POST", "/v1/server/ksshop", new)[0], 200)
        self.assertEqual(self.s.signed(key, sid, "GET", "/v1/server/ksshop")[1]["config"]["marquee"],
                         "hello")
        self.assertEqual(self.s.signed(key, sid, "POST", "/v1/server/heartbeat", {})[1]["ks_shop_rev"],
                         rev + 1)

    def test_presence_profile_reach(self):
        key, sid = self.register()
        aid, _ = self.player()
        self.s.signed(key, sid, "POST", "/v1/server/presence",
                      {"players": [{"account": aid, "where": "Lobby, A", "channel": 1, "room": 0,
                                    "joinable": False}]})
        self.assertEqual(self.s.admin("GET", "/_stub/state")[1]["presence"][str(aid)]["where"],
                         "Lobby, A")
        self.s.signed(key, sid, "POST", "/v1/server/presence",
                      {"players": [{"account": aid, "gone": True}]})
        self.assertEqual(self.s.admin("GET", "/_stub/state")[1]["presence"], {})
        status, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/profile", {"account": aid})
        self.assertEqual((status, js["id"], js["code_name"], js["banned"]), (200, aid, "Alice", False))
        for k in ("rev", "global_role", "xp", "sp", "coins", "sp_charge", "muted_until", "stats",
                  "clan", "blocks", "record"):
            self.assertIn(k, js)
        self.assertEqual(self.s.signed(key, sid, "POST", "/v1/server/profile",
                                       {"account": aid + 50})[0], 404)
        jobs = [{"server_id": 9, "address": "127.0.0.1", "port": 5}]
        self.s.admin("POST", "/_stub/reach-jobs", {"server": sid, "jobs": jobs})
        self.assertEqual(self.s.signed(key, sid, "GET", "/v1/server/reach-jobs")[1]["jobs"], jobs)
        self.assertEqual(self.s.signed(key, sid, "GET", "/v1/server/reach-jobs")[1]["jobs"], [])
        self.assertEqual(self.s.signed(key, sid, "POST", "/v1/server/reach-results",
                                       {"results": [{"server_id": 9, "ok": True}]})[0], 200)
        self.assertEqual(self.s.signed(key, sid, "POST", "/v1/server/report-player",
                                       {"reporter": aid, "target": 2, "reason": 1,
                                        "note": "x"})[0], 200)

    def test_report_is_taken_once(self):
        key, sid = self.register()
        aid, auth = self.player()
        report = {"match_id": 77, "players": [{"account": aid, "won": True, "kills": 3},
                                              {"account": 999, "won": False}]}
        status, first, _, _ = self.s.signed(key, sid, "POST", "/v1/server/report", report)
        self.assertEqual(status, 200)
        self.assertEqual([r["account"] for r in first["rewards"]], [aid, 999])
        r = first["rewards"][0]
        self.assertEqual((r["dropped"], r["levels_left"], r["won"]), (255, 25, True))
        xp = self.s.request("GET", "/v1/me", headers=auth)[1]["xp"]
        self.assertGreater(xp, 0)
        again = self.s.signed(key, sid, "POST", "/v1/server/report", report)[1]
        self.assertEqual(again, first)
        self.assertEqual(self.s.request("GET", "/v1/me", headers=auth)[1]["xp"], xp)
        # The same match id from another server is another report.
        key2, sid2 = self.register()
        self.s.signed(key2, sid2, "POST", "/v1/server/report", report)
        self.assertGreater(self.s.request("GET", "/v1/me", headers=auth)[1]["xp"], xp)

    def test_sales_need_a_matching_approval_once(self):
        key, sid = self.register()
        aid, _ = self.player(sp=500, coins=3)
        rid, _ = self.player("rita", "Rita")

        def approval(**over):
            body = {"account": aid, "server": sid, "kind": "ware", "item": "w:1", "amount": 200}
            body.update(over)
            return self.s.admin("POST", "/_stub/approval", body)[1]["approval"]

        def sale(text, **over):
            body = {"account": aid, "approval": text, "amount": 200, "currency": 0, "days": 0,
                    "kind": "ware", "ware": 0, "item": "w:1"}
            body.update(over)
            return self.s.signed(key, sid, "POST", "/v1/server/sale", body)

        not_approved = (409, "That purchase was not approved.")
        good = approval()
        for name, text, over in (("unknown approval", "ap-nothing", {}),
                                 ("other amount", good, {"amount": 199}),
                                 ("other item", good, {"item": "w:2"}),
                                 ("other account", good, {"account": rid})):
            with self.subTest(name):
                status, js, _, _ = sale(text, **over)
                self.assertEqual((status, js["error"]), not_approved)
        key2, sid2 = self.register()
        body = {"account": aid, "approval": good, "amount": 200, "currency": 0, "days": 0,
                "kind": "ware", "ware": 0, "item": "w:1"}
        status, js, _, _ = self.s.signed(key2, sid2, "POST", "/v1/server/sale", body)
        self.assertEqual((status, js["error"]), not_approved)
        status, js, _, _ = sale(good)
        self.assertEqual((status, js["me"]["sp"]), (200, 300))
        self.assertEqual((sale(good)[0], sale(good)[1]["error"]), not_approved)

        status, js, _, _ = sale(approval(amount=400), amount=400)
        self.assertEqual((status, js["error"]), (409, "Not enough SP."))
        status, js, _, _ = sale(approval(amount=4, kind="custom", currency=1), amount=4, currency=1,
                                kind="custom")
        self.assertEqual((status, js["error"]), (409, "Not enough coins."))

        status, js, _, _ = sale(approval(kind="gift", to="Nobody"), kind="gift", to="Nobody")
        self.assertEqual(status, 404)
        status, js, _, _ = sale(approval(kind="gift", amount=100), kind="gift", to="Rita",
                                amount=100)
        self.assertEqual((status, js["to"], js["me"]["sp"]), (200, rid, 200))
        self.assertIn("text", js)

        self.assertEqual(sale(approval(kind="custom", item="x:p:gun", amount=100), kind="custom",
                              item="x:p:gun", amount=100)[0], 200)
        status, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/sellback",
                                         {"account": aid, "item": "x:p:gun", "amount": 30})
        self.assertEqual((status, js["paid"], js["me"]["sp"]), (200, 30, 130))

    def test_forced_replies(self):
        key, sid = self.register()
        self.s.admin("POST", "/_stub/force", {"method": "POST", "path": "/v1/server/report",
                                              "status": 503, "body": {"error": "down"}})
        report = {"match_id": 5, "players": []}
        status, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/report", report)
        self.assertEqual((status, js), (503, {"error": "down"}))
        self.assertEqual(self.s.signed(key, sid, "POST", "/v1/server/report", report)[0], 200)
        # Verification still comes first.
        self.s.admin("POST", "/_stub/force", {"method": "GET", "path": "/v1/server/ksshop",
                                              "status": 200, "body": "<html>", "times": 0})
        self.assertEqual(self.s.request("GET", "/v1/server/ksshop")[0], 401)
        for _ in range(2):
            status, _, raw, _ = self.s.signed(key, sid, "GET", "/v1/server/ksshop")
            self.assertEqual((status, raw), (200, b"<html>"))
        self.s.admin("DELETE", "/_stub/force")
        self.assertIn("config", self.s.signed(key, sid, "GET", "/v1/server/ksshop")[1])

    def test_clock_and_reset(self):
        key, sid = self.register()
        now = self.s.stub.now()
        self.s.admin("POST", "/_stub/clock", {"offset": 301})
        self.assertEqual(self.s.signed(key, sid, "GET", "/v1/server/ksshop", when=now)[1]["code"],
                         "stale")
        self.assertGreaterEqual(self.s.request("GET", "/v1/status")[1]["time"], now + 301)
        self.s.admin("POST", "/_stub/reset")
        self.assertEqual(self.s.signed(key, sid, "GET", "/v1/server/ksshop")[1]["code"],
                         "unknown_server")
        self.assertEqual(self.s.admin("GET", "/_stub/state")[1]["accounts"], {})


class Process(unittest.TestCase):
    def spawn(self, *args):
        p = subprocess.Popen([sys.executable, SCRIPT] + list(args), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        def end():
            if p.poll() is None:
                p.kill()
                p.wait(WAIT)
            for pipe in (p.stdin, p.stdout):
                if not pipe.closed:
                    pipe.close()
        self.addCleanup(end)
        return p

    def test_refuses_other_hosts(self):
        for host in ("0.0.0.0", "192.168.1.2", "::"):
            p = self.spawn("--host", host)
            self.assertNotEqual(p.wait(WAIT), 0)

    def test_binds_loopback_and_exits_at_stdin_eof(self):
        p = self.spawn("--watch-stdin", "--port", "0")
        hello = json.loads(p.stdout.readline())
        self.assertEqual(hello["url"], "http://127.0.0.1:%d/" % hello["port"])
        self.assertRegex(hello["slot0"], r"^[0-9a-f]{64}$")
        conn = http.client.HTTPConnection("127.0.0.1", hello["port"], timeout=WAIT)
        conn.request("GET", "/v1/status")
        self.assertEqual(json.loads(conn.getresponse().read())["keys"]["0"], hello["slot0"])
        conn.close()
        p.stdin.close()
        self.assertEqual(p.wait(WAIT), 0)

    def test_sigterm_saves_and_restart_keeps_state(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        d = tmp.name
        p = self.spawn("--state", d, "--seed-account", "me:secret123")
        hello = json.loads(p.stdout.readline())
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(WAIT), 0)
        self.assertTrue(os.path.exists(os.path.join(d, "state.json")))
        with open(os.path.join(d, "state.json")) as f:
            self.assertNotIn("secret123", f.read())
        p = self.spawn("--state", d, "--watch-stdin")
        again = json.loads(p.stdout.readline())
        self.assertEqual(again["slot0"], hello["slot0"])
        conn = http.client.HTTPConnection("127.0.0.1", again["port"], timeout=WAIT)
        conn.request("POST", "/v1/session",
                     json.dumps({"username": "me", "password": "secret123", "platform": "x"}))
        self.assertEqual(conn.getresponse().status, 200)
        conn.close()
        p.stdin.close()
        self.assertEqual(p.wait(WAIT), 0)


if __name__ == "__main__":
    unittest.main()


class DevelopmentRoutes(unittest.TestCase):
    """The tour's development routes: only in a stub started with --dev, only signed in."""

    def running(self, **opts):
        s = Running(**opts)
        self.addCleanup(s.close)
        _, js = s.admin("POST", "/_stub/account", {"username": "tourist", "password": "password1", "code_name": "Tourist"})
        return s, {"Authorization": "Bearer " + js["token"]}

    def test_without_dev_the_routes_are_not_there(self):
        s, auth = self.running()
        for path, body in (("/v1/dev/role", {"username": "tourist", "role": 2}),
                           ("/v1/dev/settings", {"dev_shop_roll": 3})):
            status, js, _, _ = s.request("POST", path, body, auth)
            self.assertEqual((status, js["code"]), (404, "not_found"), path)
        _, me, _, _ = s.request("GET", "/v1/me", None, auth)
        self.assertEqual(me["global_role"], 0)

    def test_with_dev_the_role_is_given_and_clamped(self):
        s, auth = self.running(dev=True)
        self.assertEqual(s.request("POST", "/v1/dev/role", {"username": "tourist", "role": 2})[0], 401)
        for asked, given in ((2, 2), (9, 3), (-1, 0)):
            status, js, _, _ = s.request("POST", "/v1/dev/role", {"username": "tourist", "role": asked}, auth)
            self.assertEqual((status, js["role"]), (200, given))
        status, js, _, _ = s.request("POST", "/v1/dev/role", {"username": "nobody", "role": 2}, auth)
        self.assertEqual(status, 404)
        status, js, _, _ = s.request("POST", "/v1/dev/settings", {"dev_shop_roll": 4}, auth)
        self.assertEqual((status, js["settings"]["dev_shop_roll"]), (200, 4))

    def test_the_capsule_draw_follows_the_odds_and_takes_the_dev_roll(self):
        # Weights 1 and 3: rolls 0..249 draw the SP prize, 250..999 the coins.
        capsule = {"id": 5, "name": "Red", "coins": 1, "prizes": [
            {"kind": 3, "item": 0, "days": 0, "lo": 40, "hi": 40, "weight": 1},
            {"kind": 4, "item": 0, "days": 0, "lo": 2, "hi": 2, "weight": 3}]}
        draws = {}
        for dev in (False, True):
            s, _ = self.running(dev=dev, seed=7)
            shop = {"entries": [], "marquee": "", "coin_price": 10, "gift_discount": 0, "capsules": [capsule]}
            self.assertEqual(s.admin("POST", "/_stub/ksshop", {"config": shop})[0], 200)
            _, js = s.admin("POST", "/_stub/account", {"username": "turner", "password": "password1",
                                                       "code_name": "Turner", "coins": 1000})
            auth = {"Authorization": "Bearer " + js["token"]}
            turn = lambda: s.request("POST", "/v1/shop/capsule", {"id": 5}, auth)[1]  # noqa: E731
            if not dev:
                # The stand-in without --dev has no such setting to take.
                s.stub.state.setdefault("dev", {})["dev_shop_roll"] = 999
            # No roll set: the seeded draw, a quarter of the turns or so the SP prize, and each
            # reply naming what it won.
            replies = [turn() for _ in range(400)]
            draws[dev] = [r["prize"]["kind"] for r in replies]
            self.assertTrue(70 <= draws[dev].count(3) <= 130, draws[dev].count(3))
            self.assertEqual({r["prize_name"] for r in replies}, {"40 SP", "2 coins"})
            self.assertIn("The capsule is turned. You won 2 coins.", [r["text"] for r in replies])
            if not dev:
                continue
            for roll, kind in ((0, 3), (249, 3), (250, 4), (999, 4), (5000, 4)):
                s.request("POST", "/v1/dev/settings", {"dev_shop_roll": roll}, auth)
                self.assertEqual(turn()["prize"]["kind"], kind, roll)
        self.assertEqual(draws[False], draws[True], "one seed, one draw")

    def test_a_taken_name_says_taken(self):
        s, _ = self.running(dev=True)
        status, js, _, _ = s.request("POST", "/v1/account/create", {"username": "tourist", "password": "password1"})
        self.assertEqual(status, 409)
        self.assertIn("taken", js["error"])
