#!/usr/bin/python3
"""webstub: a stand-in of the Quorvane web service (Kesl) on 127.0.0.1.

Serves tests and games played on one machine. Every wire format here
(tickets, the signed-request canonical text, signed bodies) is written
from the format descriptions on purpose, so that it checks the C++ side
rather than echoing it.

Run with /usr/bin/python3 (Debian's python3-cryptography gives Ed25519).
"""

import argparse
import base64
import binascii
import hashlib
import hmac
import json
import os
import queue
import random
import re
import secrets
import signal
import sys
import threading
import time
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import client_routes

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric.ed25519 import (
    Ed25519PrivateKey, Ed25519PublicKey)
from cryptography.hazmat.primitives.serialization import (
    Encoding, PublicFormat)

MAX_BODY = 8 * 1024 * 1024
U64_MAX = (1 << 64) - 1
PBKDF2_ROUNDS = 100_000
LOG_KEEP = 5000
LOG_BODY_CHARS = 4096

# --------------------------------------------------------------------------
# Encodings and signatures


def sha256_hex(data):
    return hashlib.sha256(data).hexdigest()


def b64(data, urlsafe=False):
    text = base64.b64encode(data)
    if urlsafe:
        text = text.translate(bytes.maketrans(b"+/", b"-_"))
    return text.decode("ascii")


_B64_STD = re.compile(r"^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$")


def decode_std_b64(text):
    """Strict padded standard base64, or None."""
    if not _B64_STD.match(text):
        return None
    try:
        return base64.b64decode(text, validate=True)
    except (binascii.Error, ValueError):
        return None


def public_hex(private_key):
    return private_key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw).hex()


def canonical_text(method, path, time_text, nonce, body):
    """The five lines a game server signs: no line feed after the last."""
    return "\n".join([method, path, time_text, nonce, sha256_hex(body)]).encode("utf-8")


def verify_ed25519(pub_hex, signature, message):
    try:
        Ed25519PublicKey.from_public_bytes(bytes.fromhex(pub_hex)).verify(signature, message)
        return True
    except (InvalidSignature, ValueError):
        return False


def compact(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)


def is_hex64(text):
    return isinstance(text, str) and re.fullmatch(r"[0-9a-fA-F]{64}", text) is not None


def printable(text):
    return all(32 <= ord(c) <= 126 for c in text)


def as_int(value, default=0):
    """Integer reading of a JSON value: fractions cut, anything else the default."""
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, int):
        return value
    if isinstance(value, float) and value == value and abs(value) < 1e19:
        return int(value)
    return default


def token_hash(token):
    # Tokens are kept and logged only as this hash.
    return sha256_hex(token.encode("utf-8"))[:24]


def hash_password(password, salt=None):
    salt = salt or secrets.token_bytes(16)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, PBKDF2_ROUNDS)
    return {"salt": salt.hex(), "hash": digest.hex(), "rounds": PBKDF2_ROUNDS}


def check_password(password, stored):
    try:
        salt = bytes.fromhex(stored["salt"])
        rounds = int(stored.get("rounds", PBKDF2_ROUNDS))
        digest = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, rounds)
        return hmac.compare_digest(digest.hex(), stored["hash"])
    except (KeyError, TypeError, ValueError):
        return False


SECRET_KEYS = ("password", "old", "new", "token", "admin_token")


def redact(obj):
    """Copy of a logged body with passwords hidden and tokens hashed."""
    if isinstance(obj, dict):
        out = {}
        for k, v in obj.items():
            if k in SECRET_KEYS and isinstance(v, str):
                out[k] = ("hash:" + token_hash(v)) if k.endswith("token") else "***"
            else:
                out[k] = redact(v)
        return out
    if isinstance(obj, list):
        return [redact(v) for v in obj]
    return obj


def log_body(raw):
    if not raw:
        return ""
    try:
        text = compact(redact(json.loads(raw)))
    except (ValueError, UnicodeDecodeError, RecursionError):
        text = raw.decode("utf-8", "replace")
    return text[:LOG_BODY_CHARS]


class Refusal(Exception):
    """A handler's refusal: {"error", "code"} with an HTTP status."""

    def __init__(self, status, error, code):
        super().__init__(error)
        self.status, self.error, self.code = status, error, code


# --------------------------------------------------------------------------
# State


DEFAULT_SHOP = {
    "entries": [{"kind": 0, "item": 1, "listed": True, "giftable": True,
                 "offers": [{"days": 0, "price": 1000}]}],
    "marquee": "", "coin_price": 100, "gift_discount": 0,
    "capsules": [
        {"id": 1, "name": "Blue Capsule", "picture": "capsule_a_lb.bmp", "coins": 1, "listed": True,
         "prizes": [{"kind": 3, "item": 0, "days": 0, "lo": 500, "hi": 500, "weight": 3},
                    {"kind": 4, "item": 0, "days": 0, "lo": 1, "hi": 1, "weight": 1}]},
        {"id": 2, "name": "Red Capsule", "picture": "capsule_b_lb.bmp", "coins": 2, "listed": True,
         "prizes": [{"kind": 3, "item": 0, "days": 0, "lo": 1500, "hi": 1500, "weight": 1}]},
    ],
    "bags": [
        {"id": 1, "name": "Small Duffle Bag", "picture": "dufflebag_a_lb.bmp", "price": 2000, "listed": True,
         "prizes": [{"kind": 3, "item": 0, "days": 0, "lo": 300, "hi": 300, "weight": 1}]},
        {"id": 2, "name": "Big Duffle Bag", "picture": "dufflebag_b_lb.bmp", "price": 6000, "listed": True,
         "prizes": [{"kind": 3, "item": 0, "days": 0, "lo": 900, "hi": 900, "weight": 1}]},
    ],
}


def fresh_state(key_seed_hex):
    return {
        "key_seed": key_seed_hex,
        "next_account": 1, "next_server": 1, "next_command": 1,
        "accounts": {}, "tokens": {}, "servers": {},
        "presence": {}, "reports": {}, "player_reports": [], "reach_results": [],
        "approvals": {}, "events": {"sp_pct": 100, "xp_pct": 100},
        "ks_shop": json.loads(json.dumps(DEFAULT_SHOP)), "ks_shop_rev": 1,
    }


def new_account(aid, username, password):
    return {
        "id": aid, "username": username, "password": hash_password(password),
        "code_name": "", "free_rename": False, "global_role": 0, "xp": 0, "sp": 0,
        "coins": 0, "rank": 0, "must_change": False, "presence": 0, "messages_from": 0,
        "invites": True, "rev": 1, "muted_until": 0, "banned": False, "sp_charge": 100,
        "stats": {}, "clan": None, "blocks": [], "record": {}, "force": 0, "purchases": [],
    }


class Options:
    def __init__(self, **kw):
        self.port = 0
        self.state = None
        self.base_path = ""
        self.key_seed = None
        self.admin_token = None
        self.ticket_ttl = 120
        self.skew = 300
        self.seed_account = None
        self.dev = False
        self.prices = {}            # weapon code -> the catalog's price, for granted guns
        self.catalog = {}           # the wares by kind (--prices in its catalog form), stub_wares
        self.seed = None            # the capsule and bag draws' seed; None draws from the system
        self.quiet = False          # no request lines on stderr (in-process tests)
        self.clock = time.time      # tests set their own
        self.__dict__.update(kw)


class Stub:
    """The service's state, its clock and its signing key, under one lock."""

    def __init__(self, opts):
        self.opts = opts
        self.lock = threading.RLock()
        self.admin_token = opts.admin_token or secrets.token_hex(16)
        self.base = (opts.base_path or "").rstrip("/")
        self.clock_offset = 0
        self.replay = {}            # (server id, nonce) -> stub time seen
        self.forces = []            # forced replies for tests
        self.log = []
        self.log_seq = 0
        self.lines = queue.Queue(maxsize=10000)  # stderr lines, see say()
        self.draw = random.Random(opts.seed) if opts.seed is not None else random.SystemRandom()
        if not opts.quiet:
            threading.Thread(target=self._write_lines, daemon=True).start()
        self.state_file = os.path.join(opts.state, "state.json") if opts.state else None
        loaded = self._load()
        seed = opts.key_seed or (loaded or {}).get("key_seed") or secrets.token_hex(32)
        if not re.fullmatch(r"[0-9a-fA-F]{64}", seed):
            raise ValueError("--key-seed takes 64 hex digits")
        self.state = loaded if loaded else fresh_state(seed.lower())
        self.state["key_seed"] = seed.lower()
        self.key = Ed25519PrivateKey.from_private_bytes(bytes.fromhex(seed))
        self.slot0 = public_hex(self.key)
        if opts.seed_account:
            name, _, password = opts.seed_account.partition(":")
            if not self.find_account_by_name(name.strip()):
                self.create_account(name, password)
        self.save()

    # Clock -----------------------------------------------------------------
    def now(self):
        return int(self.opts.clock()) + self.clock_offset

    # Persistence -----------------------------------------------------------
    def _load(self):
        if not self.state_file or not os.path.exists(self.state_file):
            return None
        with open(self.state_file, "r", encoding="utf-8") as f:
            data = json.load(f)
        if not isinstance(data, dict) or "accounts" not in data:
            raise ValueError("%s is not a webstub state file" % self.state_file)
        base = fresh_state(data.get("key_seed", ""))
        base.update(data)
        return base

    def save(self):
        if not self.state_file:
            return
        with self.lock:
            os.makedirs(os.path.dirname(self.state_file), exist_ok=True)
            tmp = self.state_file + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(self.state, f)
            os.replace(tmp, self.state_file)

    def reset(self):
        with self.lock:
            self.state = fresh_state(self.state["key_seed"])
            self.replay.clear()
            self.forces.clear()

    # Accounts ----------------------------------------------------------------
    def account(self, aid):
        return self.state["accounts"].get(str(as_int(aid)))

    def find_account_by_name(self, username):
        low = username.lower()
        for acc in self.state["accounts"].values():
            if acc["username"].lower() == low:
                return acc
        return None

    def find_account_by_code_name(self, name):
        low = name.lower()
        for acc in self.state["accounts"].values():
            if acc["code_name"] and acc["code_name"].lower() == low:
                return acc
        return None

    def create_account(self, username, password):
        aid = self.state["next_account"]
        self.state["next_account"] += 1
        acc = new_account(aid, username.strip(), password)
        self.state["accounts"][str(aid)] = acc
        return acc

    def new_token(self, acc):
        token = secrets.token_hex(16)
        self.state["tokens"][token_hash(token)] = acc["id"]
        return token

    def account_by_token(self, token):
        aid = self.state["tokens"].get(token_hash(token))
        return self.account(aid) if aid is not None else None

    def touch(self, acc):
        acc["rev"] = acc.get("rev", 0) + 1

    # Servers -----------------------------------------------------------------
    def server(self, sid):
        return self.state["servers"].get(str(as_int(sid)))

    def make_server(self, **fields):
        sid = as_int(fields.pop("id", 0))
        if sid <= 0:
            sid = self.state["next_server"]
        self.state["next_server"] = max(self.state["next_server"], sid + 1)
        srv = {"id": sid, "pubkey": "", "name": "", "tier": 0, "listed": True,
               "official": False, "address": "", "port": 0, "owner": 0,
               "description": {}, "last_heartbeat": 0, "commands": [], "reach_jobs": []}
        self.state["servers"][str(sid)] = srv
        return srv

    # Forced replies ----------------------------------------------------------
    def take_force(self, method, path):
        # A forced path may be given with or without the base path.
        paths = (path, self.base + path)
        with self.lock:
            for f in self.forces:
                if f["method"] == method and f["path"] in paths:
                    if f["times"] > 0:
                        f["times"] -= 1
                        if f["times"] == 0:
                            self.forces.remove(f)
                    return f
        return None

    # Log -------------------------------------------------------------------
    def say(self, line):
        # A reader that does not drain stderr must not stall the replies,
        # so lines go out from their own thread.
        try:
            self.lines.put_nowait(line)
        except queue.Full:
            pass

    def _write_lines(self):
        while True:
            line = self.lines.get()
            try:
                sys.stderr.write(line + "\n")
                sys.stderr.flush()
            except (OSError, ValueError):
                pass

    def add_log(self, entry):
        with self.lock:
            self.log_seq += 1
            entry["seq"] = self.log_seq
            self.log.append(entry)
            if len(self.log) > LOG_KEEP:
                del self.log[: len(self.log) - LOG_KEEP]


# --------------------------------------------------------------------------
# Verifying a game server's signed request

SERVER_HEADERS = ("X-KESL-Server", "X-KESL-Time", "X-KESL-Nonce", "X-KESL-Sig")


def verify_server_request(stub, headers, method, target, body):
    """Returns (code, server id). code is "ok" or the first failed check."""
    values = [headers.get(h) for h in SERVER_HEADERS]
    if any(v is None for v in values):
        return "bad_headers", 0
    sid_text, time_text, nonce, sig_text = values
    if not re.fullmatch(r"[0-9]{1,20}", sid_text) or int(sid_text) > U64_MAX:
        return "bad_headers", 0
    if not re.fullmatch(r"0|[1-9][0-9]{0,19}", time_text):
        return "bad_headers", 0
    if not re.fullmatch(r"[0-9a-f]{32}", nonce):
        return "bad_headers", 0
    signature = decode_std_b64(sig_text)
    if signature is None or len(signature) != 64:
        return "bad_headers", 0
    sid = int(sid_text)
    with stub.lock:
        srv = stub.server(sid)
        pub = srv["pubkey"] if srv else ""
    if not is_hex64(pub):
        return "unknown_server", sid
    now = stub.now()
    if abs(now - int(time_text)) > stub.opts.skew:
        return "stale", sid
    if not verify_ed25519(pub, signature, canonical_text(method, target, time_text, nonce, body)):
        return "bad_signature", sid
    window = 2 * stub.opts.skew
    with stub.lock:
        for k in [k for k, seen in stub.replay.items() if now - seen > window]:
            del stub.replay[k]
        if (sid, nonce) in stub.replay:
            return "replay", sid
        stub.replay[(sid, nonce)] = now
    return "ok", sid


# --------------------------------------------------------------------------
# Tickets and signed bodies


def ticket_payload(stub, acc, sid, ttl=None, iat_shift=0, version=1, nonce_len=32):
    iat = stub.now() + iat_shift
    ttl = stub.opts.ticket_ttl if ttl is None else ttl
    nonce = secrets.token_hex((nonce_len + 1) // 2)[:nonce_len]
    return {
        "v": version, "aid": acc["id"], "cn": acc["code_name"], "xp": acc["xp"],
        "rank": acc.get("rank", 0), "grole": acc["global_role"], "sid": sid,
        "iat": iat, "exp": iat + ttl, "nonce": nonce, "rev": acc["rev"],
        "gmute": acc.get("muted_until", 0),
        "intent": {"friend": 0, "channel": 0, "room": 0},
    }


def _flip_char(text, index=0):
    """Changes one character of a text while keeping it in its alphabet."""
    if not text:
        return text
    c = text[index]
    swap = "B" if c == "A" else "A"
    return text[:index] + swap + text[index + 1:]


def mint_ticket(stub, payload, slot=0, urlsafe=False, flip=None, sig_len=64):
    payload_bytes = compact(payload).encode("utf-8")
    signature = stub.key.sign(payload_bytes)
    if flip == "payload":
        payload_bytes = bytes([payload_bytes[0] ^ 0x01]) + payload_bytes[1:]
    if flip == "signature":
        signature = signature[:10] + bytes([signature[10] ^ 0x01]) + signature[11:]
    if sig_len < 64:
        signature = signature[:sig_len]
    elif sig_len > 64:
        signature = signature + bytes(sig_len - 64)
    slot_text = str(slot)
    if flip == "slot" and slot_text:
        slot_text = chr(ord(slot_text[0]) ^ 0x01) + slot_text[1:]
    return b64(payload_bytes, urlsafe) + "." + slot_text + "." + b64(signature, urlsafe)


def sign_body(stub, body_bytes):
    return "0." + b64(stub.key.sign(body_bytes))


# --------------------------------------------------------------------------
# Replies built from state


def me_object(stub, acc):
    now = stub.now()
    return {
        "id": acc["id"], "code_name": acc["code_name"], "free_rename": acc["free_rename"],
        "global_role": acc["global_role"], "xp": acc["xp"], "sp": acc["sp"],
        "coins": acc["coins"], "must_change": acc["must_change"],
        "presence": acc["presence"], "messages_from": acc["messages_from"],
        "invites": acc["invites"],
        "xp_limit": {"levels_left": 25, "reached": False, "resets": now - now % 86400 + 86400},
        "now": now, "rev": acc["rev"],
    }


def profile_object(acc):
    return {
        "id": acc["id"], "code_name": acc["code_name"], "rev": acc["rev"],
        "global_role": acc["global_role"], "xp": acc["xp"], "sp": acc["sp"],
        "coins": acc["coins"], "sp_charge": acc.get("sp_charge", 100),
        "muted_until": acc.get("muted_until", 0), "stats": acc.get("stats", {}),
        "clan": acc.get("clan"), "blocks": acc.get("blocks", []),
        "record": acc.get("record", {}), "banned": bool(acc.get("banned")),
    }


def listing(srv):
    desc = srv.get("description") or {}
    listed = bool(srv.get("listed")) and desc.get("listed") is True
    address = srv.get("address") or desc.get("public_address") or "127.0.0.1"
    port = as_int(srv.get("port")) or as_int(desc.get("public_port")) or as_int(desc.get("port"))
    return listed, address, port


def not_listed_why(srv):
    desc = srv.get("description") or {}
    if desc.get("listed") is not True:
        return "The server asked not to be listed."
    if not srv.get("listed"):
        return "The service does not list this server."
    return ""


def server_entry(stub, srv):
    desc = srv.get("description") or {}
    _, address, port = listing(srv)
    owner = stub.account(srv.get("owner", 0))
    return {
        "id": srv["id"], "name": srv.get("name") or desc.get("name", ""),
        "region": desc.get("region", ""), "description": desc.get("motd", ""),
        "owner": owner["code_name"] if owner else "", "motd": desc.get("motd", ""),
        "address": address, "port": port, "tier": srv.get("tier", 0),
        "official": bool(srv.get("official")), "locked": bool(desc.get("locked")),
        "players": as_int(desc.get("players")), "slots": as_int(desc.get("slots")),
        "min_rank": max(0, as_int(desc.get("min_rank"))), "manifest": desc.get("manifest", ""),
        "pack_bytes": as_int(desc.get("pack_bytes")), "build": as_int(desc.get("build")),
    }


def check_name(value, lo, hi, what):
    if not isinstance(value, str):
        raise Refusal(400, "Give a %s." % what, "bad_request")
    name = value.strip(" \t\r\n\0")
    if not (lo <= len(name) <= hi) or not printable(name):
        raise Refusal(400, "A %s has %d to %d plain characters." % (what, lo, hi), "bad_name")
    return name


# --------------------------------------------------------------------------
# Route handlers. Each takes (stub, req) and returns a JSON-able object,
# or (status, object). req: .body (dict), .query, .account, .server_id.


def h_status(stub, req):
    return {"registration_open": True, "min_build": 0, "forgot_password": "", "news": "",
            "time": stub.now(), "poll_intervals": {"chat": 3, "menu": 6, "match": 15},
            "keys": {"0": stub.slot0}}


def _sign_in_reply(stub, acc):
    return {"token": stub.new_token(acc), "username": acc["username"],
            "must_change": acc["must_change"], "me": me_object(stub, acc)}


def h_account_create(stub, req):
    name = check_name(req.body.get("username"), 3, 24, "user name")
    password = req.body.get("password")
    if not isinstance(password, str) or len(password) < 8:
        raise Refusal(400, "A password has at least 8 characters.", "bad_password")
    if stub.find_account_by_name(name):
        raise Refusal(409, "That user name is taken.", "taken")
    return _sign_in_reply(stub, stub.create_account(name, password))


def h_session(stub, req):
    name, password = req.body.get("username"), req.body.get("password")
    acc = None
    if isinstance(name, str) and isinstance(password, str):
        acc = stub.find_account_by_name(name.strip(" \t\r\n\0"))
        if acc and not check_password(password, acc["password"]):
            acc = None
    if not acc:
        raise Refusal(401, "Wrong user name or password.", "wrong_password")
    return _sign_in_reply(stub, acc)


def h_me(stub, req):
    return me_object(stub, req.account)


def h_session_end(stub, req):
    stub.state["tokens"].pop(token_hash(req.token), None)
    return {}


def h_codename(stub, req):
    name = check_name(req.body.get("name"), 2, 16, "code name")
    other = stub.find_account_by_code_name(name)
    if other and other["id"] != req.account["id"]:
        raise Refusal(409, "That code name is taken.", "taken")
    acc = req.account
    force = max(0, min(255, as_int(req.body.get("force"))))
    if not client_routes.stub_wares.carries(stub, acc, 1, str(force)):
        raise Refusal(409, "That force is sold in the Character Shop: start in a free one.", "not_held")
    acc["code_name"] = name
    acc["free_rename"] = False
    acc["force"] = force
    stub.touch(acc)
    return me_object(stub, acc)


def h_poll(stub, req):
    cursor = max(0, as_int(req.body.get("cursor")))
    return {"cursor": cursor, "now": stub.now(), "rev": req.account["rev"], "events": []}


def h_social_settings(stub, req):
    acc = req.account
    shown = acc.get("presence", 0)
    for key in ("presence", "messages_from"):
        if key in req.body:
            acc[key] = max(0, min(255, as_int(req.body[key])))
    if acc.get("presence", 0) != shown:
        client_routes.tell_friends(stub, acc)
    if "invites" in req.body:
        acc["invites"] = bool(req.body["invites"])
    return {"me": me_object(stub, acc)}


def h_ticket(stub, req):
    sid = as_int(req.body.get("server"))
    if sid <= 0 or not stub.server(sid):
        raise Refusal(404, "That server is not known to Quorvane.", "no_server")
    acc = req.account
    if not acc["code_name"]:
        raise Refusal(409, "Choose a code name first.", "no_code_name")
    if acc.get("banned"):
        raise Refusal(403, "This account is banned.", "banned")
    return {"ticket": mint_ticket(stub, ticket_payload(stub, acc, sid)),
            "blocked_packs": list(stub.state.get("blocked_packs", []))}


def h_servers(stub, req):
    entries = []
    for srv in stub.state["servers"].values():
        listed, address, _ = listing(srv)
        if listed and srv.get("last_heartbeat"):
            entries.append(server_entry(stub, srv))
    body = compact({"servers": entries, "time": stub.now()}).encode("utf-8")
    return Reply(200, body, {"x-kesl-sig": sign_body(stub, body)})


def h_thispc(stub, req):
    pub = req.body.get("pubkey")
    if not is_hex64(pub):
        raise Refusal(400, "Give the server's public key as 64 hex digits.", "bad_request")
    srv = stub.make_server()
    srv.update({"pubkey": pub.lower(), "owner": req.account["id"], "name": "This PC",
                "tier": 0, "listed": False})
    return {"server_id": srv["id"]}


# Game server routes --------------------------------------------------------


def h_heartbeat(stub, req):
    srv = stub.server(req.server_id)
    srv["description"] = req.body
    srv["last_heartbeat"] = stub.now()
    done = {as_int(d.get("id")) for d in req.body.get("done", []) if isinstance(d, dict)}
    srv["commands"] = [c for c in srv["commands"] if c["id"] not in done]
    listed, address, port = listing(srv)
    return {"tier": srv.get("tier", 0), "listed": listed, "not_listed_why": not_listed_why(srv),
            "address": address, "port": port, "owner": srv.get("owner", 0),
            "events": dict(stub.state["events"]), "commands": list(srv["commands"]),
            "ks_shop_rev": stub.state["ks_shop_rev"], "time": stub.now()}


def h_ksshop_get(stub, req):
    return {"config": stub.state["ks_shop"]}


def h_ksshop_post(stub, req):
    srv = stub.server(req.server_id)
    if as_int(srv.get("tier")) != 2:
        raise Refusal(403, "Only an Official server sets the Quorvane shop.", "forbidden")
    config = req.body.get("config")
    if not isinstance(config, dict):
        raise Refusal(400, "Give the shop as \"config\".", "bad_request")
    stub.state["ks_shop"] = config
    stub.state["ks_shop_rev"] += 1
    return {}


def h_presence(stub, req):
    players = req.body.get("players")
    if not isinstance(players, list):
        raise Refusal(400, "Give \"players\" as a list.", "bad_request")
    for p in players:
        if not isinstance(p, dict) or as_int(p.get("account")) <= 0:
            continue
        key = str(as_int(p["account"]))
        old = stub.state["presence"].get(key)
        if p.get("gone") is True:
            stub.state["presence"].pop(key, None)
            entry = None
        else:
            entry = {k: p.get(k) for k in ("where", "channel", "room", "joinable")}
            entry["server"] = req.server_id
            entry["at"] = stub.now()
            stub.state["presence"][key] = entry
        # Friends hear of every move, so their lists never show a stale place.
        place = lambda e: {k: v for k, v in e.items() if k != "at"} if e else None  # noqa: E731
        acc = stub.account(as_int(p["account"]))
        if acc and place(old) != place(entry):
            client_routes.tell_friends(stub, acc)
    return {}


def _account_or_404(stub, value):
    acc = stub.account(value)
    if not acc:
        raise Refusal(404, "No such account.", "no_account")
    return acc


def h_profile(stub, req):
    return profile_object(_account_or_404(stub, req.body.get("account")))


def h_reach_jobs(stub, req):
    srv = stub.server(req.server_id)
    jobs, srv["reach_jobs"] = srv.get("reach_jobs", []), []
    return {"jobs": jobs}


def h_reach_results(stub, req):
    results = req.body.get("results")
    if not isinstance(results, list):
        raise Refusal(400, "Give \"results\" as a list.", "bad_request")
    stub.state["reach_results"].append({"server": req.server_id, "results": results})
    del stub.state["reach_results"][:-100]
    return {}


def reward_for(stub, player):
    # Our own plain formula: the service decides rewards.
    won = player.get("won") is True
    ev = stub.state["events"]
    xp = (max(0, as_int(player.get("kills"))) * 10 + (50 if won else 0)) * ev["xp_pct"] // 100
    sp = (max(0, as_int(player.get("kills"))) * 5 + (25 if won else 0)) * ev["sp_pct"] // 100
    return {"account": as_int(player.get("account")), "xp": xp, "sp": sp, "ranked_up": False,
            "bags": 0, "dropped": 255, "sp_pct": ev["sp_pct"], "xp_pct": ev["xp_pct"],
            "won": won, "special": 0, "set": 0, "clan_points": 0, "xp_capped": False,
            "levels_left": 25, "forfeit": False, "worn": [], "quests_done": []}


def h_report(stub, req):
    if "match_id" not in req.body or as_int(req.body.get("match_id"), -1) < 0:
        raise Refusal(400, "A report needs its \"match_id\".", "bad_request")
    players = req.body.get("players", [])
    if not isinstance(players, list):
        raise Refusal(400, "Give \"players\" as a list.", "bad_request")
    key = "%d:%d" % (req.server_id, as_int(req.body["match_id"]))
    if key in stub.state["reports"]:
        return stub.state["reports"][key]
    rewards = []
    for p in players:
        if not isinstance(p, dict):
            continue
        r = reward_for(stub, p)
        rewards.append(r)
        acc = stub.account(r["account"])
        if acc:
            acc["xp"] += r["xp"]
            acc["sp"] += r["sp"]
            stats = acc.setdefault("stats", {})
            for stat in ("kills", "deaths", "headshots", "shots", "hits"):
                stats[stat] = stats.get(stat, 0) + max(0, as_int(p.get(stat)))
            stats["matches"] = stats.get("matches", 0) + 1
            stats["wins" if r["won"] else "losses"] = stats.get("wins" if r["won"] else "losses", 0) + 1
            stub.touch(acc)
    reply = {"rewards": rewards}
    stub.state["reports"][key] = reply
    return reply


def h_report_player(stub, req):
    entry = {k: req.body.get(k) for k in ("reporter", "target", "reason", "note")}
    entry["server"] = req.server_id
    entry["at"] = stub.now()
    stub.state["player_reports"].append(entry)
    return {}


def h_sale(stub, req):
    b = req.body
    acc = _account_or_404(stub, b.get("account"))
    kind, item, amount = b.get("kind"), b.get("item"), as_int(b.get("amount"), -1)
    currency = as_int(b.get("currency"))
    text = b.get("approval")
    ap = stub.state["approvals"].get(text) if isinstance(text, str) else None
    if (not ap or ap["account"] != acc["id"] or ap["server"] != req.server_id
            or ap["kind"] != kind or ap["item"] != item or ap["amount"] != amount or amount < 0
            or (ap.get("to") is not None and ap["to"] != b.get("to"))):
        raise Refusal(409, "That purchase was not approved.", "not_approved")
    gift = kind in ("gift", "custom_gift")
    receiver = None
    if gift:
        to = b.get("to")
        receiver = stub.find_account_by_code_name(to) if isinstance(to, str) and to else None
        if not receiver:
            raise Refusal(404, "Nobody has that code name.", "no_receiver")
    purse = "coins" if currency == 1 else "sp"
    if acc[purse] < amount:
        raise Refusal(409, "Not enough coins." if purse == "coins" else "Not enough SP.",
                      "short")
    del stub.state["approvals"][text]
    acc[purse] -= amount
    acc.setdefault("purchases", []).append(
        {"kind": kind, "item": item, "days": as_int(b.get("days")), "ware": b.get("ware"),
         "amount": amount, "currency": currency, "server": req.server_id, "at": stub.now()})
    stub.touch(acc)
    reply = {"me": profile_object(acc)}
    if gift:
        gifts = receiver.setdefault("record", {}).setdefault("gifts", [])
        gifts.append({"id": client_routes.stub_wares.next_gift_id(stub), "kind": as_int(b.get("ware")), "item": item,
                      "days": as_int(b.get("days")), "from": acc["code_name"]})
        stub.touch(receiver)
        reply["to"] = receiver["id"]
        reply["text"] = "Your gift is on its way to %s." % receiver["code_name"]
    return reply


SELL_BACK_PERCENT = 30


def h_sellback(stub, req):
    # The amount is worked out from the sale, never taken from the server: the earliest purchase of
    # the item for good on that server not sold back yet pays back its share of what it cost.
    acc = _account_or_404(stub, req.body.get("account"))
    amount, item = as_int(req.body.get("amount"), -1), req.body.get("item")
    if amount < 0 or not isinstance(item, str):
        raise Refusal(400, "Give \"item\" and \"amount\".", "bad_request")
    sale = next((p for p in acc.get("purchases", [])
                 if p.get("kind") == "custom" and p.get("item") == item and p.get("server") == req.server_id
                 and as_int(p.get("days")) == 0 and as_int(p.get("currency")) == 0
                 and not p.get("sold_back")), None)
    if not sale:
        raise Refusal(409, "Only what you bought for good on this server can be sold back.", "not_sold")
    share = as_int(sale.get("amount")) * SELL_BACK_PERCENT // 100
    if amount != share:
        raise Refusal(409, "Quorvane pays back {:,} SP for that, not {:,}.".format(share, amount), "bad_amount")
    sale["sold_back"] = True
    acc["sp"] += share
    stub.touch(acc)
    return {"me": profile_object(acc), "paid": share}


# Admin and test routes -----------------------------------------------------


def a_command(stub, req):
    srv = stub.server(req.body.get("server"))
    if not srv:
        raise Refusal(404, "No such server.", "no_server")
    cid = stub.state["next_command"]
    stub.state["next_command"] += 1
    cmd = {"id": cid}
    for k in ("op", "account", "text", "why", "room"):
        if k in req.body:
            cmd[k] = req.body[k]
    srv["commands"].append(cmd)
    return {"id": cid}


def a_force(stub, req):
    b = req.body
    method, path = b.get("method"), b.get("path")
    if not isinstance(method, str) or not isinstance(path, str):
        raise Refusal(400, "Give \"method\" and \"path\".", "bad_request")
    body = b.get("body", {})
    raw = body.encode("utf-8") if isinstance(body, str) else compact(body).encode("utf-8")
    stub.forces.append({"method": method.upper(), "path": path, "status": as_int(b.get("status"), 500),
                        "body": raw, "times": max(0, as_int(b.get("times"), 1)),
                        "after": b.get("after") is True})
    return {}


def a_force_clear(stub, req):
    stub.forces.clear()
    return {}


def a_log(stub, req):
    since = as_int(_query_int(req.query, "since"))
    entries = [e for e in stub.log if e["seq"] > since]
    return {"next": stub.log_seq, "entries": entries}


def _query_int(query, name):
    try:
        return int(query.get(name, ["0"])[0])
    except ValueError:
        return 0


SERVER_FIELDS = {"pubkey": str, "name": str, "tier": int, "listed": bool, "official": bool,
                 "address": str, "port": int, "owner": int}


def a_server(stub, req):
    b = req.body
    srv = stub.server(b.get("id")) if "id" in b else None
    if not srv:
        srv = stub.make_server(id=b.get("id", 0))
    for k, kind in SERVER_FIELDS.items():
        if k in b:
            srv[k] = kind(b[k]) if kind is not int else as_int(b[k])
    if srv["pubkey"] and not is_hex64(srv["pubkey"]):
        raise Refusal(400, "A public key is 64 hex digits.", "bad_request")
    srv["pubkey"] = srv["pubkey"].lower()
    return {k: srv[k] for k in ["id"] + list(SERVER_FIELDS)}


ACCOUNT_FIELDS = ("code_name", "global_role", "xp", "sp", "coins", "banned", "rank",
                  "muted_until", "sp_charge", "stats", "clan", "blocks", "record",
                  "free_rename", "must_change", "rewards")


def a_account(stub, req):
    b = req.body
    acc = stub.account(b["id"]) if "id" in b else None
    if not acc and isinstance(b.get("username"), str):
        acc = stub.find_account_by_name(b["username"].strip())
    if not acc:
        name = b.get("username") or "player%d" % stub.state["next_account"]
        acc = stub.create_account(str(name), str(b.get("password") or secrets.token_hex(8)))
    elif isinstance(b.get("password"), str):
        acc["password"] = hash_password(b["password"])
    for k in ACCOUNT_FIELDS:
        if k in b:
            acc[k] = b[k]
    stub.touch(acc)
    return {"id": acc["id"], "token": stub.new_token(acc)}


def a_approval(stub, req):
    b = req.body
    text = "ap-" + secrets.token_hex(16)
    stub.state["approvals"][text] = {
        "account": as_int(b.get("account")), "server": as_int(b.get("server")),
        "kind": b.get("kind"), "item": b.get("item"), "amount": as_int(b.get("amount")),
        "currency": as_int(b.get("currency")), "days": as_int(b.get("days")), "to": b.get("to")}
    return {"approval": text}


def a_ticket(stub, req):
    # A ticket with chosen faults: account, server, ttl, iat_shift, v,
    # nonce_len, slot, alphabet ("url"), sig_len, flip ("payload",
    # "signature" or "slot": one byte changed after signing), and "fields"
    # to overwrite payload members.
    b = req.body
    acc = stub.account(b.get("account"))
    if not acc:
        acc = {"id": as_int(b.get("account")), "code_name": "", "xp": 0, "rank": 0,
               "global_role": 0, "rev": 0, "muted_until": 0}
    payload = ticket_payload(stub, acc, as_int(b.get("server")),
                             ttl=as_int(b["ttl"]) if "ttl" in b else None,
                             iat_shift=as_int(b.get("iat_shift")), version=b.get("v", 1),
                             nonce_len=max(0, min(256, as_int(b.get("nonce_len"), 32))))
    fields = b.get("fields") if isinstance(b.get("fields"), dict) else {}
    for k in ("cn", "xp", "rank", "grole", "rev", "gmute", "intent", "aid", "sid"):
        if k in fields:
            payload[k] = fields[k]
    ticket = mint_ticket(stub, payload, slot=b.get("slot", 0),
                         urlsafe=b.get("alphabet") == "url", flip=b.get("flip"),
                         sig_len=max(0, min(128, as_int(b.get("sig_len"), 64))))
    return {"ticket": ticket, "payload": payload}


def a_reach_jobs(stub, req):
    srv = stub.server(req.body.get("server"))
    jobs = req.body.get("jobs")
    if not srv or not isinstance(jobs, list):
        raise Refusal(400, "Give \"server\" and \"jobs\".", "bad_request")
    srv["reach_jobs"] = jobs
    return {}


def a_blocked_packs(stub, req):
    packs = req.body.get("packs")
    if not isinstance(packs, list) or not all(isinstance(p, str) for p in packs):
        raise Refusal(400, "Give \"packs\".", "bad_request")
    stub.state["blocked_packs"] = packs
    return {}


def a_clock(stub, req):
    stub.clock_offset = as_int(req.body.get("offset"))
    return {"offset": stub.clock_offset, "now": stub.now()}


def a_reset(stub, req):
    stub.reset()
    return {}


def a_state(stub, req):
    dump = json.loads(json.dumps(stub.state))
    dump.pop("key_seed", None)
    dump["tokens"] = len(dump["tokens"])
    for acc in dump["accounts"].values():
        acc.pop("password", None)
    return dump


def h_dev_role(stub, req):
    """Development only (--dev): gives the named account a global staff role (0..3)."""
    name = req.body.get("username")
    acc = stub.find_account_by_name(name.strip(" \t\r\n\0")) if isinstance(name, str) else None
    if not acc:
        raise Refusal(404, "No account by that name.", "no_account")
    acc["global_role"] = max(0, min(3, as_int(req.body.get("role"))))
    acc["rev"] = as_int(acc.get("rev")) + 1
    return {"ok": True, "text": "The role is given.", "role": acc["global_role"]}


def h_dev_settings(stub, req):
    """Development only (--dev): the service's own test settings (the shop's roll)."""
    dev = stub.state.setdefault("dev", {})
    if "dev_shop_roll" in req.body:
        dev["dev_shop_roll"] = as_int(req.body.get("dev_shop_roll"))
    return {"ok": True, "settings": dev}


# Route table: (method, path) -> (who may call, handler).
#   public: anyone; bearer: a signed-in account; server: a signed game
#   server request; admin: X-Stub-Token; dev: a signed-in account, and only
#   when the stub was started with --dev (never a real service's route).
ROUTES = {
    ("GET", "/v1/status"): ("public", h_status),
    ("POST", "/v1/account/create"): ("public", h_account_create),
    ("POST", "/v1/session"): ("public", h_session),
    ("GET", "/v1/servers"): ("public", h_servers),
    ("GET", "/v1/me"): ("bearer", h_me),
    ("POST", "/v1/session/end"): ("bearer", h_session_end),
    ("POST", "/v1/account/codename"): ("bearer", h_codename),
    ("POST", "/v1/poll"): ("bearer", h_poll),
    ("POST", "/v1/social/settings"): ("bearer", h_social_settings),
    ("POST", "/v1/ticket"): ("bearer", h_ticket),
    ("POST", "/v1/thispc"): ("bearer", h_thispc),
    ("POST", "/v1/server/heartbeat"): ("server", h_heartbeat),
    ("GET", "/v1/server/ksshop"): ("server", h_ksshop_get),
    ("POST", "/v1/server/ksshop"): ("server", h_ksshop_post),
    ("POST", "/v1/server/presence"): ("server", h_presence),
    ("POST", "/v1/server/profile"): ("server", h_profile),
    ("GET", "/v1/server/reach-jobs"): ("server", h_reach_jobs),
    ("POST", "/v1/server/reach-results"): ("server", h_reach_results),
    ("POST", "/v1/server/report"): ("server", h_report),
    ("POST", "/v1/server/report-player"): ("server", h_report_player),
    ("POST", "/v1/server/sale"): ("server", h_sale),
    ("POST", "/v1/server/sellback"): ("server", h_sellback),
    ("POST", "/v1/dev/role"): ("dev", h_dev_role),
    ("POST", "/v1/dev/settings"): ("dev", h_dev_settings),
    ("POST", "/_stub/command"): ("admin", a_command),
    ("POST", "/_stub/force"): ("admin", a_force),
    ("DELETE", "/_stub/force"): ("admin", a_force_clear),
    ("GET", "/_stub/log"): ("admin", a_log),
    ("POST", "/_stub/server"): ("admin", a_server),
    ("POST", "/_stub/account"): ("admin", a_account),
    ("POST", "/_stub/approval"): ("admin", a_approval),
    ("POST", "/_stub/ticket"): ("admin", a_ticket),
    ("POST", "/_stub/reach-jobs"): ("admin", a_reach_jobs),
    ("POST", "/_stub/clock"): ("admin", a_clock),
    ("POST", "/_stub/blocked-packs"): ("admin", a_blocked_packs),
    ("POST", "/_stub/reset"): ("admin", a_reset),
    ("GET", "/_stub/state"): ("admin", a_state),
}

# The client's social, rewards, shop and staff routes live in their own module.
client_routes.install(sys.modules[__name__], ROUTES)


import stub_economy  # noqa: E402  (its routes wrap the ones above)

stub_economy.install(sys.modules[__name__])


# --------------------------------------------------------------------------
# Dispatch


class Reply:
    def __init__(self, status, body, headers=None):
        self.status, self.body, self.headers = status, body, headers or {}


class Request:
    def __init__(self):
        self.body = {}
        self.query = {}
        self.account = None
        self.token = ""
        self.server_id = 0


def refusal(status, error, code):
    return Reply(status, compact({"error": error, "code": code}).encode("utf-8"))


def _host_is_loopback(host_header):
    if host_header is None:
        return True
    host = host_header.strip()
    if host.startswith("["):
        host = host[1:host.find("]")] if "]" in host else host[1:]
    else:
        host = host.split(":", 1)[0]
    return host in ("localhost", "::1") or re.fullmatch(
        r"127\.\d{1,3}\.\d{1,3}\.\d{1,3}", host) is not None


def dispatch(stub, method, target, headers, raw):
    """Handles one request; returns (Reply, log entry fields)."""
    info = {"server": 0, "verify": ""}
    split = urlsplit(target)
    path = split.path
    if stub.base:
        if path != stub.base and not path.startswith(stub.base + "/"):
            return refusal(404, "There is nothing here.", "not_found"), info
        path = path[len(stub.base):] or "/"
    route = ROUTES.get((method, path))
    if route is None:
        known = any(p == path for (_, p) in ROUTES) and not path.startswith("/_stub/")
        if known:
            return refusal(405, "That method is not served here.", "bad_method"), info
        return refusal(404, "There is nothing here.", "not_found"), info
    who, handler = route
    if who == "dev":
        # The development routes exist only in a stub started with --dev.
        if not stub.opts.dev:
            return refusal(404, "There is nothing here.", "not_found"), info
        who = "bearer"
    req = Request()
    req.query = parse_qs(split.query)

    if who == "admin":
        given = headers.get("X-Stub-Token") or ""
        if not hmac.compare_digest(given.encode("utf-8"), stub.admin_token.encode("utf-8")):
            return refusal(404, "There is nothing here.", "not_found"), info
    if who == "server":
        code, sid = verify_server_request(stub, headers, method, target, raw)
        info["server"], info["verify"] = sid, code
        if code != "ok":
            return refusal(401, "The request did not check out (%s)." % code, code), info
        req.server_id = sid

    forced = stub.take_force(method, path) if who != "admin" else None
    # "after": the service acts on the request, then the forced answer goes out instead of its own.
    if forced and not forced.get("after"):
        return Reply(forced["status"], forced["body"]), info

    if raw:
        try:
            body = json.loads(raw)
        except (ValueError, UnicodeDecodeError, RecursionError):
            body = None
        if not isinstance(body, dict):
            return refusal(400, "The body is not a JSON object.", "bad_json"), info
        req.body = body
    elif method == "POST" and who == "server":
        return refusal(400, "The body is not a JSON object.", "bad_json"), info

    with stub.lock:
        if who == "bearer":
            auth = headers.get("Authorization") or ""
            token = auth[7:].strip() if auth.startswith("Bearer ") else ""
            acc = stub.account_by_token(token) if token else None
            if not acc:
                return refusal(401, "Your sign-in has run out.", "signed_out"), info
            req.account, req.token = acc, token
        try:
            out = handler(stub, req)
        except Refusal as r:
            if forced:
                stub.save()
                return Reply(forced["status"], forced["body"]), info
            return refusal(r.status, r.error, r.code), info
        if method != "GET":
            stub.save()
    if forced:
        return Reply(forced["status"], forced["body"]), info
    if isinstance(out, Reply):
        return out, info
    return Reply(200, compact(out).encode("utf-8")), info


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "webstub"
    stub = None  # set per server

    def log_message(self, fmt, *args):
        pass

    def _send(self, reply):
        self.send_response(reply.status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply.body)))
        for k, v in reply.headers.items():
            self.send_header(k, v)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(reply.body)

    def _handle(self):
        stub = self.server.stub
        raw = b""
        info = {"server": 0, "verify": ""}
        try:
            length_text = self.headers.get("Content-Length")
            if self.headers.get("Transfer-Encoding"):
                self.close_connection = True
                reply = refusal(400, "Send the body with a Content-Length.", "bad_request")
            elif length_text is not None and not re.fullmatch(r"\s*[0-9]{1,12}\s*", length_text):
                self.close_connection = True
                reply = refusal(400, "The Content-Length is not a number.", "bad_request")
            elif length_text is not None and int(length_text) > MAX_BODY:
                self.close_connection = True
                reply = refusal(413, "The body is too large.", "too_large")
            elif not _host_is_loopback(self.headers.get("Host")):
                self.close_connection = True
                reply = refusal(403, "This service answers only this machine.", "not_local")
            else:
                raw = self.rfile.read(int(length_text)) if length_text else b""
                reply, info = dispatch(stub, self.command, self.path, self.headers, raw)
        except Exception:  # any fault becomes a 500, never a dead stub
            traceback.print_exc(file=sys.stderr)
            self.close_connection = True
            reply = refusal(500, "The stub failed on this request.", "internal")
        # Logged before the reply goes out, so a test that reads the log
        # right after its answer always finds its request there.
        try:
            self._record(reply, info, raw)
        except Exception:
            traceback.print_exc(file=sys.stderr)
        self._send(reply)

    def _record(self, reply, info, raw):
        stub = self.server.stub
        auth = self.headers.get("Authorization") or ""
        entry = {"at": stub.now(), "method": self.command, "path": self.path,
                 "server": info["server"], "verify": info["verify"], "status": reply.status,
                 "body": log_body(raw), "reply": log_body(reply.body)}
        if auth.startswith("Bearer "):
            entry["bearer"] = token_hash(auth[7:].strip())
        stub.add_log(entry)
        if not stub.opts.quiet:
            stub.say("%s %s %d %s" % (self.command, self.path, reply.status,
                                      info["verify"] or "-"))

    do_GET = do_POST = do_DELETE = do_PUT = _handle


class StubServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, stub, port):
        self.stub = stub
        super().__init__(("127.0.0.1", port), Handler)


def start(opts):
    """Builds the stub and its server; the caller runs serve_forever."""
    stub = Stub(opts)
    server = StubServer(stub, opts.port)
    return stub, server


def hello_line(stub, server):
    port = server.server_address[1]
    return compact({"url": "http://127.0.0.1:%d/" % port, "port": port,
                    "admin_token": stub.admin_token, "slot0": stub.slot0})


def read_catalog(loaded):
    """The --prices file: the wares by kind ({"weapons": {code: {name, price, number, slot,
    issued}}, "forces", "parts", "sprays": {number: {name, price, use}}}), or the older form of
    weapon codes to prices. Gives (catalog, weapon prices)."""
    fair = lambda v: isinstance(v, int) and not isinstance(v, bool) and 0 <= v <= 10000000  # noqa: E731
    if not isinstance(loaded.get("weapons"), dict):
        return {}, {k: v for k, v in loaded.items() if isinstance(k, str) and fair(v)}
    catalog = {kind: {k: v for k, v in loaded.get(kind, {}).items() if isinstance(k, str) and isinstance(v, dict)}
               for kind in ("weapons", "forces", "parts", "sprays") if isinstance(loaded.get(kind), dict)}
    prices = {k: v["price"] for k, v in catalog["weapons"].items() if fair(v.get("price")) and v["price"] > 0}
    return catalog, prices


def parse_args(argv):
    p = argparse.ArgumentParser(prog="webstub", description=__doc__.splitlines()[0])
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--state")
    p.add_argument("--base-path", default="")
    p.add_argument("--key-seed")
    p.add_argument("--admin-token")
    p.add_argument("--ticket-ttl", type=int, default=120)
    p.add_argument("--skew", type=int, default=300)
    p.add_argument("--watch-stdin", action="store_true")
    p.add_argument("--seed-account")
    p.add_argument("--dev", action="store_true")
    p.add_argument("--prices", help="the wares' catalog, or weapon codes to prices (make_client_folder --service-prices)")
    p.add_argument("--seed", type=int, help="seeds the capsule and bag draws")
    a = p.parse_args(argv)
    if a.host != "127.0.0.1":
        p.error("webstub serves this machine only: --host must be 127.0.0.1")
    if not 0 <= a.port <= 65535:
        p.error("--port takes 0..65535")
    if a.base_path and not a.base_path.startswith("/"):
        p.error("--base-path begins with /")
    if a.seed_account and ":" not in a.seed_account:
        p.error("--seed-account takes NAME:PASS")
    if a.state:
        a.state = os.path.expanduser(a.state)
    prices, catalog = {}, {}
    if a.prices:
        try:
            with open(a.prices, encoding="utf-8") as f:
                loaded = json.load(f)
        except (OSError, ValueError) as e:
            p.error("--prices: %s" % e)
        if not isinstance(loaded, dict):
            p.error("--prices holds an object of codes to prices")
        catalog, prices = read_catalog(loaded)
    return Options(port=a.port, state=a.state, base_path=a.base_path, key_seed=a.key_seed,
                   admin_token=a.admin_token, ticket_ttl=a.ticket_ttl, skew=a.skew,
                   seed_account=a.seed_account, dev=a.dev, prices=prices, catalog=catalog,
                   seed=a.seed), a.watch_stdin


def main(argv=None):
    opts, watch_stdin = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        stub, server = start(opts)
    except (OSError, ValueError) as e:
        sys.stderr.write("webstub: %s\n" % e)
        return 1
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdout.write(hello_line(stub, server) + "\n")
    sys.stdout.flush()
    if watch_stdin:
        def watch():
            while sys.stdin.buffer.read(4096):
                pass
            stop.set()
        threading.Thread(target=watch, daemon=True).start()
    while not stop.wait(0.5):
        pass
    server.shutdown()
    server.server_close()
    stub.save()
    return 0


if __name__ == "__main__":
    sys.exit(main())
