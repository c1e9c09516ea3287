"""The client's social, rewards, shop and staff routes of webstub.

webstub.py calls install(module, ROUTES) once; the handlers reach the stub's
helpers through that module (never by import, so running webstub.py as a
script keeps one Refusal class). State lives in the stub's state under the
keys of fresh(), added to older state files as they load.

Plain rules of our own (the service's are its own):
- approvals are bound to account, server, kind, item, amount, currency, days
  and receiver, used once, and at most 40 bytes long;
- SP and coins never go below 0 ("Not enough SP.", "Not enough coins.");
- a reward is claimed once and a box opened once per box held;
- /v1/staff/* by global role: Moderators (1) find, kick, mute, unmute, list
  the servers, broadcast and unlist; Game Masters (2) also ban, unban, edit,
  reset passwords, set a server Unverified or Verified, keep it open or let
  it close after 60 days, close it and edit the rewards; Admins (3) also set
  roles, make a server Official and revoke or restore its key; anything
  else is 403 with a text that says who may;
- events are queued per account by what causes them and handed out by the
  poll after the cursor the client sends.
"""

import secrets

W = None  # the webstub module

EVENTS_KEPT = 200
DAY = 86400
WEEK_SP = [100, 150, 200, 250, 300, 400, 600]
WEEK_BOX = [255, 255, 0, 255, 255, 255, 1]
PLAY = [{"minutes": 30, "sp": 100, "box": 255}, {"minutes": 60, "sp": 200, "box": 0}]
QUESTS = [{"id": 1, "goal": 0, "target": 10, "sp": 150, "xp": 50, "weight": 10, "text": ""},
          {"id": 2, "goal": 1, "target": 3, "sp": 200, "xp": 80, "weight": 10, "text": ""}]
ALL_QUESTS_SP = 500
BOX_SP = [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000]
HORROR_PRICE = 500
CRATE_PRICE_A_DAY = 100
REPAIR_PRICE = 100
SELL_SHARE = 30  # percent of the price paid back
RECHARGE_TO = 1000
CARD_MESSAGE = 60
MAIL_TEXT = 600
NOT_STAFF = "Only Quorvane staff may do that."
STAFF_REFUSALS = {1: NOT_STAFF,
                  2: "Only QRVN OBT Game Masters and Admins may do that.",
                  3: "Only QRVN OBT Admins may do that."}


def fresh():
    return {"events_q": {}, "event_seq": 0, "mail": {}, "next_mail": 1, "clans": {},
            "clan_invites": {}, "rewards_config": None, "held_mail": {}, "held_clans": {}}


def st(stub):
    s = stub.state
    for k, v in fresh().items():
        s.setdefault(k, v)
    return s


def refuse(status, error, code):
    return W.Refusal(status, error, code)


def text_of(value, cap):
    return value[:cap] if isinstance(value, str) else ""


def acct(stub, key):
    """The account of an id given as a number or as its decimal text."""
    if isinstance(key, bool):
        return None
    if isinstance(key, str) and key.strip().isdigit():
        key = int(key.strip())
    return stub.account(key) if isinstance(key, int) else None


def who(stub, name):
    acc = stub.find_account_by_code_name(name) if isinstance(name, str) and name.strip() else None
    if not acc:
        raise refuse(404, "Nobody has that code name.", "no_account")
    return acc


def me(stub, acc):
    return W.me_object(stub, acc)


def done(stub, acc, text, ok=True, **more):
    stub.touch(acc)
    out = {"ok": ok, "text": text, "me": me(stub, acc)}
    out.update(more)
    return out


def spend(acc, purse, amount):
    if amount < 0 or acc[purse] < amount:
        raise refuse(409, "Not enough coins." if purse == "coins" else "Not enough SP.", "short")
    acc[purse] -= amount


def hold(stub, acc, ware, item, days):
    """Puts a ware into the account's record, which game servers read the inventory from: a
    weapon by its code, a force, part or spray by its number; days 0 for good, else added to
    what is left."""
    rec = acc.setdefault("record", {})
    now = stub.now()

    def until(old):
        old = W.as_int(old)
        return 0 if days == 0 or (old == 0 and held) else max(old, now) + days * DAY

    if ware == 0 and isinstance(item, str) and item:
        weapons = rec.setdefault("weapons", {})
        held = item in weapons
        weapons[item] = {"exp": until(weapons.get(item, {}).get("exp")), "dur": 100}
        return
    # Game servers name a force, part or spray by its number written as text (the shop file's key).
    number = int(item) if isinstance(item, str) and item.isascii() and item.isdigit() else W.as_int(item, -1)
    if number < 0:
        return
    if ware == 1:
        forces = rec.setdefault("forces", {})
        held = str(number) in forces
        forces[str(number)] = until(forces.get(str(number)))
        return
    key = "sprays" if ware == 3 else "items"
    rows = rec.setdefault(key, [])
    row = next((r for r in rows if W.as_int(r.get("id"), -1) == number), None)
    held = row is not None
    if row is None:
        row = {"id": number, "exp": 0}
        if ware != 3:
            row["uses"] = 0
        rows.append(row)
    row["exp"] = until(row.get("exp"))
    if ware != 3:
        row["uses"] = W.as_int(row.get("uses")) + 1


def held_weapon(acc, code):
    """The record's entry of a weapon the account holds (what game servers read), or None."""
    weapons = acc.get("record", {}).get("weapons", {})
    return weapons.get(code) if isinstance(code, str) else None


def mirror_record(acc):
    """The Horror items and unopened bags as game servers read them from the record."""
    rec = acc.setdefault("record", {})
    rec["horror"] = list(acc.get("horror", [0] * 7))
    rec["bags"] = {k: v for k, v in acc.get("bags", {}).items() if v > 0}


def ware_number(text):
    """A force's or part's number written in decimal; -1 for anything else."""
    return int(text) if text.isdigit() and len(text) < 6 else -1


def let_go(acc, ware, item):
    """Takes a ware out of the account's record, as hold() put it there."""
    rec = acc.setdefault("record", {})
    if ware == 0:
        rec.get("weapons", {}).pop(item, None)
        return
    number = W.as_int(item, -1)
    if ware == 1:
        rec.get("forces", {}).pop(str(number), None)
        return
    key = "sprays" if ware == 3 else "items"
    rec[key] = [r for r in rec.get(key, []) if W.as_int(r.get("id"), -1) != number]


def ledger(stub, acc, kind, item, amount, currency=0):
    """One service-side charge (negative), payment (positive) or opening (0) in the account's
    ledger, beside the game servers' sales; currency 0 SP, 1 coins."""
    acc.setdefault("ledger", []).append({
        "request": None, "server": 0, "kind": kind, "item": item, "amount": amount,
        "currency": currency, "at": stub.now()})


# Events ---------------------------------------------------------------------


def queue_event(stub, aid, kind, data=None):
    s = st(stub)
    s["event_seq"] += 1
    q = s["events_q"].setdefault(str(aid), [])
    q.append({"seq": s["event_seq"], "kind": kind, "data": data if data is not None else {}})
    del q[:-EVENTS_KEPT]


def h_poll(stub, req):
    s = st(stub)
    acc = req.account
    # A client that polls is reachable; one that said "away" is not, until it polls again.
    acc["polled_at"] = 0 if req.body.get("away") is True else stub.now()
    release_held_mail(stub, acc)
    release_held_clan(stub, acc)
    cursor = max(0, W.as_int(req.body.get("cursor")))
    q = s["events_q"].get(str(acc["id"]), [])
    events = [{"kind": e["kind"], "data": e["data"]} for e in q if e["seq"] > cursor]
    return {"cursor": max(cursor, s["event_seq"]), "now": stub.now(), "rev": acc["rev"],
            "events": events}


def a_event(stub, req):
    acc = acct(stub, req.body.get("account"))
    kind = req.body.get("kind")
    if not acc or not isinstance(kind, str):
        raise refuse(400, "Give \"account\" and \"kind\".", "bad_request")
    queue_event(stub, acc["id"], kind, req.body.get("data"))
    return {}


def a_mail(stub, req):
    """Mail for a user name: delivered now when the account exists, else held until it does."""
    b = req.body
    to, text, sender = b.get("username"), b.get("text"), b.get("from", "Quorvane")
    if not isinstance(to, str) or not to.strip() or not isinstance(text, str) or not text.strip() \
            or not isinstance(sender, str):
        raise refuse(400, "Give \"username\" and \"text\".", "bad_request")
    system = b.get("system") is True
    acc = stub.find_account_by_name(to.strip())
    if acc:
        deliver_mail(stub, acc["id"], sender[:24], text, system)
        return {"delivered": True}
    st(stub)["held_mail"].setdefault(to.strip().lower(), []).append(
        {"from": sender[:24], "text": text[:MAIL_TEXT], "system": system})
    return {"delivered": False}


def a_ksshop(stub, req):
    cfg = req.body.get("config")
    if not isinstance(cfg, dict):
        raise refuse(400, "Give \"config\".", "bad_request")
    stub.state["ks_shop"] = cfg
    stub.state["ks_shop_rev"] = stub.state.get("ks_shop_rev", 1) + 1
    return {}


# Friends and mail -------------------------------------------------------------


def links(acc):
    return acc.setdefault("friends", {})


def friend_entry(stub, acc, other_id, rel):
    other = acct(stub, other_id)
    if not other:
        return None
    # What the other soldier lets others see: 0 where, 1 only that they are on, 2 nothing.
    shown = other.get("presence", 0)
    online = is_online(stub, other) and shown < 2
    pres = (stub.state.get("presence", {}).get(str(other["id"])) or {}) if online and shown == 0 else {}
    server = W.as_int(pres.get("server"))
    srv = stub.server(server) if server else None
    return {"name": other["code_name"], "state": rel, "online": online, "xp": other["xp"],
            "clan": other.get("clan") or "", "where": pres.get("where", "") if pres else ("Online" if online else ""),
            "channel": W.as_int(pres.get("channel")),
            "room": W.as_int(pres.get("room")),
            "joinable": bool(pres.get("joinable")),
            "last_seen": other.get("last_seen", 0), "server": server,
            "server_name": (srv or {}).get("name", "")}


def is_online(stub, acc):
    pres = stub.state.get("presence", {}).get(str(acc["id"])) or {}
    return bool(pres) and not pres.get("gone")


# A client polls at least this often while it runs.
POLL_REACH = 60


def is_reachable(stub, acc):
    """On a game server, or polling the service: a whisper reaches them live."""
    return is_online(stub, acc) or stub.now() - acc.get("polled_at", 0) < POLL_REACH


def takes_messages_from(stub, receiver, sender):
    """The receiver's "messages_from": 0 anyone, 1 friends and clanmates, 2 friends only."""
    rule = receiver.get("messages_from", 0)
    if rule <= 0:
        return True
    if links(receiver).get(str(sender["id"])) == 0:
        return True
    return rule == 1 and bool(receiver.get("clan")) and receiver.get("clan") == sender.get("clan")


def friends_reply(stub, acc):
    entries = []
    for oid, rel in links(acc).items():
        e = friend_entry(stub, acc, oid, rel)
        if e:
            entries.append(e)
    return {"entries": entries}


def h_friends_get(stub, req):
    return friends_reply(stub, req.account)


def h_friends_post(stub, req):
    acc, op = req.account, req.body.get("op")
    other = who(stub, req.body.get("code_name"))
    if other["id"] == acc["id"]:
        raise refuse(409, "That is you.", "self")
    mine, theirs = links(acc), links(other)
    a, b = str(other["id"]), str(acc["id"])
    name = other["code_name"]
    if op == "add":
        if mine.get(a) == 0:
            text = "%s is already your friend." % name
        elif theirs.get(b) == 3:
            raise refuse(409, "%s does not take friend requests from you." % name, "blocked")
        elif mine.get(a) == 1:
            mine[a], theirs[b] = 0, 0
            text = "%s is now your friend." % name
        else:
            mine[a], theirs[b] = 2, 1
            text = "Friend request sent to %s." % name
    elif op == "accept":
        if mine.get(a) != 1:
            raise refuse(409, "%s has not asked to be your friend." % name, "no_request")
        mine[a], theirs[b] = 0, 0
        text = "%s is now your friend." % name
    elif op in ("decline", "cancel", "remove"):
        if a not in mine or mine[a] == 3:
            raise refuse(409, "%s is not on your list." % name, "not_listed")
        mine.pop(a, None)
        if theirs.get(b) != 3:
            theirs.pop(b, None)
        text = "%s is off your list." % name
    elif op == "block":
        mine[a] = 3
        if theirs.get(b) != 3:
            theirs.pop(b, None)
        text = "%s is blocked." % name
    elif op == "unblock":
        if mine.get(a) != 3:
            raise refuse(409, "%s is not blocked." % name, "not_blocked")
        mine.pop(a)
        text = "%s is no longer blocked." % name
    else:
        raise refuse(400, "That is no friend action.", "bad_op")
    acc["blocks"] = [int(k) for k, v in mine.items() if v == 3]
    queue_event(stub, other["id"], "friends")
    queue_event(stub, acc["id"], "friends")
    out = friends_reply(stub, acc)
    out.update({"ok": True, "text": text})
    return out


def mailbox(stub, aid):
    return st(stub)["mail"].setdefault(str(aid), [])


def release_held_mail(stub, acc):
    """Mail the admin route keeps for a user name that had no account yet reaches it on its
    first look at the inbox or the poll."""
    held = st(stub)["held_mail"].pop(acc["username"].lower(), None)
    for m in held or []:
        deliver_mail(stub, acc["id"], m["from"], m["text"], m["system"])


def inbox_reply(stub, acc):
    release_held_mail(stub, acc)
    return {"items": mailbox(stub, acc["id"]), "now": stub.now(), "saved_max": 50,
            "unsaved_max": 30}


def deliver_mail(stub, aid, sender, text, system):
    s = st(stub)
    item = {"id": s["next_mail"], "from": sender, "time": stub.now(), "text": text[:MAIL_TEXT],
            "read": False, "saved": False, "system": system, "expires": stub.now() + 30 * DAY}
    s["next_mail"] += 1
    mailbox(stub, aid).append(item)
    queue_event(stub, aid, "mail", {"system": system, "from": sender})


def h_server_mail(stub, req):
    """A game server's word to a player who is not on it (how a sale that waited ended): system
    mail, headed with the server's name."""
    acc, text = stub.account(req.body.get("account")), req.body.get("text")
    if not isinstance(text, str) or not text.strip():
        raise refuse(400, "Give \"account\" and \"text\".", "bad_request")
    if not acc:
        raise refuse(404, "No such account.", "no_account")
    srv = stub.server(req.server_id) or {}
    deliver_mail(stub, acc["id"], "Quorvane", "%s: %s" % (srv.get("name") or "A game server", text), True)
    return {}


def h_mail_get(stub, req):
    return inbox_reply(stub, req.account)


def h_mail_post(stub, req):
    acc, b = req.account, req.body
    op, box = b.get("op"), mailbox(stub, req.account["id"])
    mid = W.as_int(b.get("id"))
    text = ""
    if op == "send":
        other = who(stub, b.get("to"))
        if str(acc["id"]) in [str(k) for k in other.get("blocks", [])]:
            raise refuse(409, "%s does not take your mail." % other["code_name"], "blocked")
        body = b.get("text")
        if not isinstance(body, str) or not body.strip():
            raise refuse(400, "Write something first.", "empty")
        deliver_mail(stub, other["id"], acc["code_name"], body, False)
        text = "Mail sent to %s." % other["code_name"]
    elif op in ("read", "delete", "save", "unsave", "report"):
        item = next((m for m in box if m["id"] == mid), None)
        if not item:
            raise refuse(404, "That mail is gone.", "no_mail")
        if op == "read":
            item["read"] = True
        elif op == "delete":
            box.remove(item)
            text = "Mail deleted."
        elif op in ("save", "unsave"):
            item["saved"] = op == "save"
        else:
            text = "Thank you: the mail is reported."
    elif op == "read_all":
        for m in box:
            m["read"] = True
    elif op == "delete_read":
        box[:] = [m for m in box if not m["read"] or m["saved"]]
        text = "Read mail deleted."
    else:
        raise refuse(400, "That is no mail action.", "bad_op")
    out = inbox_reply(stub, acc)
    out.update({"ok": True, "text": text})
    return out


# Whispers, joining a friend, room invitations -------------------------------------


def h_whisper(stub, req):
    acc = req.account
    other = who(stub, req.body.get("to"))
    text = req.body.get("text")
    if not isinstance(text, str) or not text.strip():
        raise refuse(400, "Say something first.", "empty")
    if str(acc["id"]) in [str(k) for k in other.get("blocks", [])]:
        return {"ok": False, "text": "%s does not take your whispers." % other["code_name"]}
    if not takes_messages_from(stub, other, acc):
        return {"ok": False, "text": "%s takes whispers from friends only." % other["code_name"]}
    if not is_reachable(stub, other):
        # Away: the whisper waits in their inbox.
        deliver_mail(stub, other["id"], acc["code_name"], text[:120], False)
        return {"ok": True, "to": other["code_name"],
                "text": "%s is away: the whisper waits in their inbox." % other["code_name"]}
    queue_event(stub, other["id"], "whisper",
                {"from": acc["code_name"], "text": text[:120], "role": acc["global_role"]})
    return {"ok": True, "to": other["code_name"]}


def h_join_friend(stub, req):
    acc = req.account
    other = who(stub, req.body.get("code_name"))
    pres = stub.state.get("presence", {}).get(str(other["id"])) or {}
    srv = stub.server(pres.get("server")) if pres and not pres.get("gone") else None
    if links(acc).get(str(other["id"])) != 0 or not srv or not pres.get("joinable", True):
        return {"ok": False, "text": "That friend cannot be joined now."}
    return {"ok": True, "server": W.server_entry(stub, srv), "friend": other["code_name"],
            "channel": W.as_int(pres.get("channel")), "room": W.as_int(pres.get("room"))}


def h_invite(stub, req):
    acc, b = req.account, req.body
    other = who(stub, b.get("code_name"))
    if links(acc).get(str(other["id"])) != 0:
        raise refuse(409, "Only friends are invited through Quorvane.", "not_friends")
    srv = stub.server(b.get("server"))
    if not srv:
        raise refuse(404, "That server is not known to Quorvane.", "no_server")
    if not other.get("invites", True):
        return {"ok": False, "text": "%s takes no invitations now." % other["code_name"]}
    queue_event(stub, other["id"], "room_invite", {
        "from": acc["code_name"], "server": W.server_entry(stub, srv),
        "channel": W.as_int(b.get("channel")), "room": W.as_int(b.get("room")),
        "title": text_of(b.get("title"), 40), "until": stub.now() + 60})
    return {"ok": True, "text": "%s is invited." % other["code_name"]}


# Clans ------------------------------------------------------------------------


def clan_of(stub, acc):
    name = acc.get("clan")
    return st(stub)["clans"].get(name.lower()) if isinstance(name, str) and name else None


def default_mark():
    return {"background": 1, "frame": 0, "symbol": 1, "emblem": ""}


def clan_state(stub, acc):
    clan = clan_of(stub, acc)
    if not clan:
        out = {"member": False, "applied": acc.get("clan_applied", "")}
        return out
    members = []
    for aid, rank in clan["members"].items():
        m = acct(stub, aid)
        if m:
            members.append({"name": m["code_name"], "xp": m["xp"], "online": False,
                            "rank": rank, "joined": clan["joined"].get(aid, 0)})
    applicants = []
    for aid, at in clan["applicants"].items():
        a = acct(stub, aid)
        if a:
            applicants.append({"name": a["code_name"], "xp": a["xp"], "time": at, "online": False})
    master = acct(stub, clan["master"])
    return {"member": True, "name": clan["name"], "master": master["code_name"] if master else "",
            "notice": clan["notice"], "founded": clan["founded"], "mark": clan["mark"],
            "members": members, "my_rank": clan["members"].get(str(acc["id"]), 0),
            "applicants": applicants, "log": clan["log"][-20:], "applied": "",
            "open": clan["open"], "wins": 0, "losses": 0, "draws": 0, "points": 0,
            "rank": 0}


def tell_members(stub, clan, kind, data=None):
    for aid in clan["members"]:
        queue_event(stub, aid, kind, data)


def clan_log(stub, clan, text):
    clan["log"].append({"time": stub.now(), "text": text})
    del clan["log"][:-50]


def join_clan(stub, clan, acc, rank=0):
    clan["members"][str(acc["id"])] = rank
    clan["joined"][str(acc["id"])] = stub.now()
    clan["applicants"].pop(str(acc["id"]), None)
    acc["clan"] = clan["name"]
    acc["clan_applied"] = ""
    st(stub)["clan_invites"].pop(str(acc["id"]), None)


def h_clan_get(stub, req):
    release_held_clan(stub, req.account)
    return clan_state(stub, req.account)


def found_clan(stub, acc, wanted):
    """A clan founded for an account by the admin route; nothing when the account is in a clan
    or the name is taken."""
    name = wanted["name"]
    if acc.get("clan") or name.lower() in st(stub)["clans"]:
        return False
    clan = {"name": name, "master": acc["id"], "notice": wanted["notice"],
            "founded": W.time.strftime("%Y-%m-%d", W.time.gmtime(stub.now())),
            "mark": default_mark(), "members": {}, "joined": {}, "applicants": {}, "log": [],
            "open": wanted["open"]}
    st(stub)["clans"][name.lower()] = clan
    join_clan(stub, clan, acc, OWNER)
    clan_log(stub, clan, "%s founded the clan." % (acc["code_name"] or acc["username"]))
    return True


def release_held_clan(stub, acc):
    """A clan the admin route keeps for a user name that had no account yet is founded when that
    account is made or first looks at its clan."""
    wanted = st(stub)["held_clans"].pop(acc["username"].lower(), None)
    if wanted:
        found_clan(stub, acc, wanted)


def a_clan(stub, req):
    """A clan led by a user name: founded now when the account exists, else held until it does."""
    b = req.body
    owner, name = b.get("username"), b.get("name")
    if not isinstance(owner, str) or not owner.strip() or not isinstance(name, str):
        raise refuse(400, "Give \"username\" and \"name\".", "bad_request")
    wanted = {"name": W.check_name(name, 2, 12, "clan name"), "notice": text_of(b.get("notice"), 80),
            "open": b.get("open") is True}
    acc = stub.find_account_by_name(owner.strip())
    if acc:
        return {"founded": found_clan(stub, acc, wanted)}
    st(stub)["held_clans"][owner.strip().lower()] = wanted
    return {"founded": False}


def clan_number(stub, clan):
    if "id" not in clan:
        s = st(stub)
        s["next_clan"] = s.get("next_clan", 0) + 1
        clan["id"] = s["next_clan"]
    return clan["id"]


def wrap_server_profile(handler):
    """A game server reads the profile's clan as an object: its name, number, mark and the
    soldier's rank in it (null without a clan)."""
    def profile(stub, req):
        out = handler(stub, req)
        if isinstance(out, dict) and "clan" in out:
            acc = stub.account(out.get("id"))
            clan = clan_of(stub, acc) if acc else None
            out["clan"] = None if not clan else {
                "name": clan["name"], "id": clan_number(stub, clan), "mark": clan["mark"],
                "rank": rank_of(clan["members"].get(str(acc["id"]), 0))}
        return out
    return profile


def wrap_account_create(handler):
    def created(stub, req):
        out = handler(stub, req)
        acc = stub.find_account_by_name(out.get("username", "")) if isinstance(out, dict) else None
        if acc:
            release_held_clan(stub, acc)
        return out
    return created


def h_clans(stub, req):
    out = []
    for clan in st(stub)["clans"].values():
        master = acct(stub, clan["master"])
        out.append({"name": clan["name"], "owner": master["code_name"] if master else "",
                    "founded": clan["founded"], "notice": clan["notice"],
                    "members": len(clan["members"]), "online": 0, "open": clan["open"],
                    "mark": clan["mark"], "wins": 0, "losses": 0, "draws": 0, "points": 0,
                    "rank": 0})
    return {"clans": out}


def clan_mark(value):
    if not isinstance(value, dict):
        return default_mark()
    return {"background": max(1, min(255, W.as_int(value.get("background"), 1))),
            "frame": max(0, min(255, W.as_int(value.get("frame")))),
            "symbol": max(0, min(255, W.as_int(value.get("symbol"), 1))),
            "emblem": text_of(value.get("emblem"), 24 * 24)}


# Clan ranks as the client counts them: 0 Recruit, 1 Member, 2 Lieutenant, 3 Co-Owner, 4 Owner
# (anything above counts as the Owner).
LIEUTENANT, CO_OWNER, OWNER = 2, 3, 4


def rank_of(value):
    return min(int(value), OWNER)


def need_rank(stub, acc, clan, rank):
    if not clan or rank_of(clan["members"].get(str(acc["id"]), 0)) < rank:
        raise refuse(403, "Your clan rank does not allow that.", "clan_rank")


def h_clan_post(stub, req):
    acc, b = req.account, req.body
    op = b.get("op")
    clan = clan_of(stub, acc)
    me_id = str(acc["id"])
    text = ""
    if op == "chat":
        if not clan:
            return {"ok": False, "text": "You are in no clan."}
        line = b.get("text")
        if not isinstance(line, str) or not line.strip():
            return {"ok": False, "text": "Say something first."}
        tell_members(stub, clan, "clan_chat",
                     {"from": acc["code_name"], "text": line[:120], "role": acc["global_role"]})
        return {"ok": True}
    if op == "create":
        if clan:
            raise refuse(409, "Leave your clan first.", "in_clan")
        name = W.check_name(b.get("name"), 2, 12, "clan name")
        if name.lower() in st(stub)["clans"]:
            raise refuse(409, "That clan name is taken.", "taken")
        clan = {"name": name, "master": acc["id"], "notice": text_of(b.get("text"), 80),
                "founded": W.time.strftime("%Y-%m-%d", W.time.gmtime(stub.now())),
                "mark": clan_mark(b.get("mark")), "members": {}, "joined": {},
                "applicants": {}, "log": [], "open": False}
        st(stub)["clans"][name.lower()] = clan
        join_clan(stub, clan, acc, OWNER)
        clan_log(stub, clan, "%s founded the clan." % acc["code_name"])
        text = "The clan %s is founded." % name
    elif op == "answer":
        name = text_of(b.get("clan"), 64)
        invites = st(stub)["clan_invites"].get(me_id, [])
        if name.lower() not in [n.lower() for n in invites]:
            raise refuse(404, "That invitation is gone.", "no_invite")
        invites[:] = [n for n in invites if n.lower() != name.lower()]
        target = st(stub)["clans"].get(name.lower())
        if not b.get("accept"):
            text = "You turned down %s." % name
        elif not target:
            raise refuse(404, "That clan is gone.", "no_clan")
        elif clan:
            raise refuse(409, "Leave your clan first.", "in_clan")
        else:
            join_clan(stub, target, acc)
            clan_log(stub, target, "%s joined." % acc["code_name"])
            tell_members(stub, target, "clan")
            text = "Welcome to %s." % target["name"]
    elif op == "apply":
        name = text_of(b.get("text"), 64)
        target = st(stub)["clans"].get(name.lower())
        if not target:
            raise refuse(404, "No clan has that name.", "no_clan")
        if clan:
            raise refuse(409, "Leave your clan first.", "in_clan")
        if target["open"]:
            join_clan(stub, target, acc)
            tell_members(stub, target, "clan")
            text = "Welcome to %s." % target["name"]
        else:
            target["applicants"][me_id] = stub.now()
            acc["clan_applied"] = target["name"]
            tell_members(stub, target, "clan")
            text = "You applied to %s." % target["name"]
    elif op == "cancel_apply":
        target = st(stub)["clans"].get((acc.get("clan_applied") or "").lower())
        if target:
            target["applicants"].pop(me_id, None)
        acc["clan_applied"] = ""
        text = "Application withdrawn."
    else:
        if not clan:
            raise refuse(409, "You are in no clan.", "no_clan")
        if op == "leave":
            if clan["master"] == acc["id"] and len(clan["members"]) > 1:
                raise refuse(409, "Hand the clan over first.", "master")
            tell_members(stub, clan, "clan")
            clan["members"].pop(me_id, None)
            acc["clan"] = None
            if not clan["members"]:
                st(stub)["clans"].pop(clan["name"].lower(), None)
            text = "You left %s." % clan["name"]
        elif op == "disband":
            need_rank(stub, acc, clan, OWNER)
            tell_members(stub, clan, "clan")
            for aid in list(clan["members"]):
                m = acct(stub, aid)
                if m:
                    m["clan"] = None
            st(stub)["clans"].pop(clan["name"].lower(), None)
            text = "The clan is disbanded."
        elif op == "mark":
            need_rank(stub, acc, clan, CO_OWNER)
            clan["mark"] = clan_mark(b.get("mark"))
            tell_members(stub, clan, "clan")
            text = "The clan mark is changed."
        elif op == "notice":
            need_rank(stub, acc, clan, CO_OWNER)
            clan["notice"] = text_of(b.get("text"), 80)
            tell_members(stub, clan, "clan")
            text = "The notice is changed."
        elif op == "set_open":
            need_rank(stub, acc, clan, CO_OWNER)
            clan["open"] = b.get("text") == "open"
            text = "The clan is open to all." if clan["open"] else "The clan takes applications."
        elif op == "invite":
            need_rank(stub, acc, clan, LIEUTENANT)
            other = who(stub, b.get("code_name"))
            if other.get("clan"):
                raise refuse(409, "%s is in a clan already." % other["code_name"], "in_clan")
            invites = st(stub)["clan_invites"].setdefault(str(other["id"]), [])
            invites[:] = [n for n in invites if n.lower() != clan["name"].lower()]
            invites.append(clan["name"])
            queue_event(stub, other["id"], "clan_invite",
                        {"clan": clan["name"], "from": acc["code_name"], "mark": clan["mark"],
                         "members": len(clan["members"])})
            text = "%s is invited." % other["code_name"]
        elif op in ("kick", "promote", "demote", "transfer", "accept", "decline"):
            other = who(stub, b.get("code_name"))
            oid = str(other["id"])
            if op in ("accept", "decline"):
                need_rank(stub, acc, clan, LIEUTENANT)
                if oid not in clan["applicants"]:
                    raise refuse(404, "%s has not applied." % other["code_name"], "no_applicant")
                clan["applicants"].pop(oid)
                other["clan_applied"] = ""
                if op == "accept":
                    if other.get("clan"):
                        raise refuse(409, "%s is in a clan already." % other["code_name"], "in_clan")
                    join_clan(stub, clan, other)
                queue_event(stub, other["id"], "clan")
                text = "%s is %s." % (other["code_name"], "in" if op == "accept" else "turned down")
            else:
                if oid not in clan["members"] or oid == me_id:
                    raise refuse(404, "%s is not a member." % other["code_name"], "no_member")
                need_rank(stub, acc, clan, OWNER if op == "transfer" else LIEUTENANT)
                mine, theirs = rank_of(clan["members"][me_id]), rank_of(clan["members"][oid])
                allowed = {"kick": theirs < mine, "promote": theirs + 1 < mine,
                           "demote": 0 < theirs < mine, "transfer": True}[op]
                if not allowed:
                    raise refuse(403, "Your clan rank does not allow that.", "clan_rank")
                if op == "kick":
                    tell_members(stub, clan, "clan")
                    clan["members"].pop(oid)
                    other["clan"] = None
                    text = "%s is out of the clan." % other["code_name"]
                elif op == "promote":
                    clan["members"][oid] = theirs + 1
                    text = "%s is promoted." % other["code_name"]
                elif op == "demote":
                    clan["members"][oid] = theirs - 1
                    text = "%s is demoted." % other["code_name"]
                else:
                    clan["members"][oid], clan["members"][me_id] = OWNER, CO_OWNER
                    clan["master"] = other["id"]
                    text = "%s leads the clan now." % other["code_name"]
        else:
            raise refuse(400, "That is no clan action.", "bad_op")
        if clan and clan["name"].lower() in st(stub)["clans"]:
            clan_log(stub, clan, text)
            tell_members(stub, clan, "clan")
    return {"ok": True, "text": text, "state": clan_state(stub, acc)}


# ID cards -------------------------------------------------------------------------


def h_idcard(stub, req):
    name = req.body.get("name")
    other = stub.find_account_by_code_name(name) if isinstance(name, str) and name.strip() else None
    if not other:
        return {"found": False, "code_name": name if isinstance(name, str) else ""}
    clan = clan_of(stub, other)
    pres = stub.state.get("presence", {}).get(str(other["id"])) or {}
    online = bool(pres) and not pres.get("gone")
    stats = other.get("stats") or {}
    return {"found": True, "code_name": other["code_name"], "clan": clan["name"] if clan else "",
            "clan_mark": clan["mark"] if clan else default_mark(),
            "message": other.get("card_message", ""), "xp": other["xp"], "name_colour": 0,
            "clan_colour": 0, "online": online,
            "room": W.as_int(pres.get("room")) if online else 0,
            "where": pres.get("where", "") if online else "",
            "stats": {k: W.as_int(stats.get(k)) for k in (
                "kills", "deaths", "wins", "losses", "headshots", "matches", "forfeits",
                "team_kills", "missions", "attended", "rounds", "survived", "shots", "hits")},
            "force": other.get("force", 0), "loadout": other.get("loadout", []),
            "parts": other.get("worn", [])}


def h_card(stub, req):
    text = req.body.get("text")
    if not isinstance(text, str) or not W.printable(text) or len(text) > CARD_MESSAGE:
        return {"ok": False, "text": "A card message has up to %d plain characters." % CARD_MESSAGE}
    req.account["card_message"] = text.strip()
    return done(stub, req.account, "Your card message is changed.")


# Rewards ------------------------------------------------------------------------


def rewards_of(stub, acc):
    day = stub.now() // DAY
    r = acc.setdefault("rewards", {"day": day, "signed": False, "play": 0, "quests": [],
                                   "all": False, "week_at": 0, "boxes": [0] * 10, "minutes": 0})
    if r["day"] != day:
        r.update({"day": day, "signed": False, "play": 0, "quests": [], "all": False,
                  "minutes": 0})
    return r


def h_rewards(stub, req):
    r = rewards_of(stub, req.account)
    cfg = st(stub)["rewards_config"] or {}
    now = stub.now()
    quests = [{"def": q, "progress": 0, "claimed": q["id"] in r["quests"], "event": 0}
              for q in QUESTS]
    return {"now": now, "day_ends": now - now % DAY + DAY, "minutes": r["minutes"],
            "play": PLAY, "play_claimed": r["play"],
            "week": [{"sp": s, "box": b} for s, b in zip(WEEK_SP, WEEK_BOX)],
            "week_at": r["week_at"], "signed_today": r["signed"], "quests": quests,
            "all_quests_sp": ALL_QUESTS_SP, "all_quests_box": 255, "all_claimed": r["all"],
            "boxes": r["boxes"], "events": [], "tables": cfg.get("boxes", [])}


def h_rewards_claim(stub, req):
    acc, b = req.account, req.body
    r = rewards_of(stub, acc)
    kind, index = b.get("kind"), W.as_int(b.get("index"), -1)
    if kind == "sign_in":
        if r["signed"]:
            return {"ok": False, "text": "Today's reward is collected already.", "me": me(stub, acc)}
        day = r["week_at"]
        acc["sp"] += WEEK_SP[day]
        if WEEK_BOX[day] != 255:
            r["boxes"][WEEK_BOX[day]] += 1
        r["signed"], r["week_at"] = True, (day + 1) % 7
        return done(stub, acc, "Day %d: %d SP." % (day + 1, WEEK_SP[day]))
    if kind == "play":
        if not 0 <= index < len(PLAY):
            raise refuse(400, "No such reward.", "bad_index")
        if r["play"] & (1 << index):
            return {"ok": False, "text": "That reward is collected already.", "me": me(stub, acc)}
        if r["minutes"] < PLAY[index]["minutes"]:
            return {"ok": False, "text": "Play a little longer first.", "me": me(stub, acc)}
        r["play"] |= 1 << index
        acc["sp"] += PLAY[index]["sp"]
        return done(stub, acc, "%d SP for playing." % PLAY[index]["sp"])
    if kind == "quest":
        if not 0 <= index < len(QUESTS):
            raise refuse(400, "No such quest.", "bad_index")
        return {"ok": False, "text": "That quest is not done yet.", "me": me(stub, acc)}
    if kind == "all":
        if r["all"] or len(r["quests"]) < len(QUESTS):
            return {"ok": False, "text": "Finish every quest first.", "me": me(stub, acc)}
        r["all"] = True
        acc["sp"] += ALL_QUESTS_SP
        return done(stub, acc, "%d SP for every quest." % ALL_QUESTS_SP)
    raise refuse(400, "That is no reward.", "bad_kind")


def h_rewards_box(stub, req):
    acc = req.account
    r = rewards_of(stub, acc)
    box = W.as_int(req.body.get("box"), -1)
    if not 0 <= box < 10 or r["boxes"][box] <= 0:
        raise refuse(409, "You hold no such box.", "no_box")
    r["boxes"][box] -= 1
    acc["sp"] += BOX_SP[box]
    ledger(stub, acc, "box_open", box, BOX_SP[box])
    # The prize itself: the box window says "You got" before it.
    return done(stub, acc, "%s SP" % format(BOX_SP[box], ","), kind=0, amount=BOX_SP[box], item=0)


# The boxes' ids by number, as the game's catalog names them.
BOX_IDS = ("duffle_a", "duffle_b", "duffle_c", "duffle_d", "gift", "supply", "event", "weekly", "quest", "clan")


def staff_only(acc, role=2):
    if W.as_int(acc.get("global_role")) < role:
        raise refuse(403, STAFF_REFUSALS.get(role, NOT_STAFF), "forbidden")


def h_staff_rewards_get(stub, req):
    staff_only(req.account)
    return {"config": st(stub)["rewards_config"] or {}, "now": stub.now()}


def h_staff_rewards_post(stub, req):
    staff_only(req.account)
    cfg = req.body.get("config")
    if not isinstance(cfg, dict):
        raise refuse(400, "Give \"config\".", "bad_request")
    st(stub)["rewards_config"] = cfg
    return {"config": cfg, "now": stub.now()}


# Approvals and the service shop ---------------------------------------------------------


def h_approval(stub, req):
    acc, b = req.account, req.body
    srv = stub.server(b.get("server"))
    if not srv:
        raise refuse(404, "That server is not known to Quorvane.", "no_server")
    amount, currency = W.as_int(b.get("amount"), -1), W.as_int(b.get("currency"))
    if amount < 0 or currency not in (0, 1):
        raise refuse(400, "Give \"amount\" and \"currency\".", "bad_request")
    purse = "coins" if currency == 1 else "sp"
    if acc[purse] < amount:
        raise refuse(409, "Not enough coins." if purse == "coins" else "Not enough SP.", "short")
    to = b.get("to")
    if b.get("kind") in ("gift", "custom_gift"):
        who(stub, to)
    text = "ap-" + secrets.token_hex(16)  # 35 bytes, within the 40 a game message carries
    st(stub)["approvals"][text] = {
        "account": acc["id"], "server": srv["id"], "kind": b.get("kind"), "item": b.get("item"),
        "amount": amount, "currency": currency, "days": W.as_int(b.get("days")), "to": to}
    return {"approval": text}


def wrap_sale(original):
    """The sale route also holds the approval to its currency and days, and tells a gift's
    receiver."""

    def h_sale(stub, req):
        b = req.body
        text = b.get("approval")
        ap = stub.state["approvals"].get(text) if isinstance(text, str) else None
        if ap and (ap.get("currency", 0) != W.as_int(b.get("currency"))
                   or ap.get("days", 0) != W.as_int(b.get("days"))):
            raise refuse(409, "That purchase was not approved.", "not_approved")
        out = original(stub, req)
        buyer = stub.account(b.get("account"))
        if isinstance(out, dict) and buyer and b.get("kind") in ("ware", "custom"):
            owned(buyer).append({"ware": W.as_int(b.get("ware")), "item": b.get("item"),
                                 "days": W.as_int(b.get("days")),
                                 "price": W.as_int(b.get("amount"))})
            if b.get("kind") == "ware":
                hold(stub, buyer, W.as_int(b.get("ware")), b.get("item"), W.as_int(b.get("days")))
                stub.touch(buyer)
        if isinstance(out, dict) and out.get("to"):
            queue_event(stub, out["to"], "gift", {"from": buyer["code_name"] if buyer else "",
                                                  "name": str(b.get("item"))})
        return out

    return h_sale


def h_ksshop(stub, req):
    return {"config": stub.state["ks_shop"]}


def owned(acc):
    return acc.setdefault("owned", [])


def h_spray(stub, req):
    acc = req.account
    acc["spray"] = max(0, min(65535, W.as_int(req.body.get("id"))))
    # Game servers read the carried spray from the record, with the rest of what the soldier holds.
    acc.setdefault("record", {})["spray"] = acc["spray"]
    return done(stub, acc, "Spray put away." if acc["spray"] == 0 else "Spray chosen.")


def h_repair(stub, req):
    acc, weapon = req.account, req.body.get("weapon")
    if not isinstance(weapon, str) or not any(o.get("item") == weapon for o in owned(acc)):
        return {"ok": False, "text": "You do not own that weapon.", "weapon": weapon or ""}
    spend(acc, "sp", REPAIR_PRICE)
    ledger(stub, acc, "repair", weapon, -REPAIR_PRICE)
    if held_weapon(acc, weapon) is not None:
        held_weapon(acc, weapon)["dur"] = 100
    return done(stub, acc, "Mended for %d SP." % REPAIR_PRICE, weapon=weapon)


def h_sell(stub, req):
    acc, b = req.account, req.body
    ware, item = W.as_int(b.get("ware")), b.get("item")
    hit = next((o for o in owned(acc) if o.get("ware") == ware and o.get("item") == item), None)
    if not hit:
        return {"ok": False, "text": "You do not own that."}
    owned(acc).remove(hit)
    # A weapon pays back by its condition, and leaves the record game servers read.
    condition = 100
    if ware == 0 and held_weapon(acc, item) is not None:
        condition = max(0, min(100, W.as_int(held_weapon(acc, item).get("dur"), 100)))
        del acc["record"]["weapons"][item]
    paid = W.as_int(hit.get("price")) * condition * SELL_SHARE // 10000
    acc["sp"] += paid
    ledger(stub, acc, "sell", item, paid)
    return done(stub, acc, "Sold for %s SP." % format(paid, ","))


def h_coins(stub, req):
    acc = req.account
    n = W.as_int(req.body.get("n"), -1)
    if not 1 <= n <= 100000:
        raise refuse(400, "Give a number of coins.", "bad_request")
    price = max(1, W.as_int(stub.state["ks_shop"].get("coin_price"), 100))
    spend(acc, "sp", n * price)
    ledger(stub, acc, "coins", n, -n * price)
    acc["coins"] += n
    return done(stub, acc, "%d coins bought." % n)


def h_horror(stub, req):
    acc, b = req.account, req.body
    item, n = W.as_int(b.get("item"), -1), W.as_int(b.get("n"), -1)
    if not 0 <= item < 7 or not 1 <= n <= 100:
        raise refuse(400, "No such item.", "bad_request")
    spend(acc, "sp", n * HORROR_PRICE)
    ledger(stub, acc, "horror", item, -n * HORROR_PRICE)
    held = acc.setdefault("horror", [0] * 7)
    held[item] += n
    mirror_record(acc)
    return done(stub, acc, "Horror-mode items bought.")


def h_crate(stub, req):
    acc = req.account
    days = W.as_int(req.body.get("days"), -1)
    if not 1 <= days <= 365:
        raise refuse(400, "Give the days.", "bad_request")
    spend(acc, "sp", days * CRATE_PRICE_A_DAY)
    ledger(stub, acc, "crate", days, -days * CRATE_PRICE_A_DAY)
    acc["crate_until"] = max(acc.get("crate_until", 0), stub.now()) + days * DAY
    return done(stub, acc, "The supply crate is yours for %d days." % days)


def find_bag(stub, bid):
    return next((g for g in stub.state["ks_shop"].get("bags", []) if g.get("id") == bid), None)


def h_bag_buy(stub, req):
    acc, b = req.account, req.body
    bid, n = W.as_int(b.get("id"), -1), W.as_int(b.get("n"), -1)
    bag = find_bag(stub, bid)
    if not bag or not 1 <= n <= 100:
        raise refuse(404, "No such bag.", "no_bag")
    spend(acc, "sp", n * W.as_int(bag.get("price")))
    ledger(stub, acc, "bag", bid, -n * W.as_int(bag.get("price")))
    bags = acc.setdefault("bags", {})
    bags[str(bid)] = bags.get(str(bid), 0) + n
    mirror_record(acc)
    return done(stub, acc, "%d bags bought." % n)


def prize_of(capsule, roll=0):
    """The prize a roll of 0..999 draws, by the prizes' weights (as the game server draws)."""
    prizes = capsule.get("prizes") or []
    if not prizes:
        return {"kind": 3, "item": 0, "days": 0, "lo": 10, "hi": 10, "weight": 1}
    weights = [max(0, W.as_int(p.get("weight"), 1)) for p in prizes]
    target = max(0, min(999, roll)) * max(sum(weights), 1) // 1000
    for prize, weight in zip(prizes[:-1], weights):
        if target < weight:
            return prize
        target -= weight
    return prizes[-1]


def capsule_roll(stub):
    """The development roll (--dev: /v1/dev/settings "dev_shop_roll"): 0..999 fixed, -1 random;
    without one the stand-in draws as a roll of 0 would."""
    dev = stub.state.get("dev") or {}
    if not stub.opts.dev or "dev_shop_roll" not in dev:
        return 0
    roll = W.as_int(dev.get("dev_shop_roll"), -1)
    return secrets.randbelow(1000) if roll < 0 else min(roll, 999)


def give_prize(acc, prize):
    kind = W.as_int(prize.get("kind"))
    if kind == 3:
        acc["sp"] += W.as_int(prize.get("lo"))
    elif kind == 4:
        acc["coins"] += W.as_int(prize.get("lo"))
    else:
        owned(acc).append({"ware": {0: 0, 1: 2, 2: 3}.get(kind, 2), "item": prize.get("item"),
                           "days": W.as_int(prize.get("days")), "price": 0})


def h_bag_open(stub, req):
    acc = req.account
    bid = W.as_int(req.body.get("id"), -1)
    bags = acc.setdefault("bags", {})
    if bags.get(str(bid), 0) <= 0:
        raise refuse(409, "You hold no such bag.", "no_bag")
    bags[str(bid)] -= 1
    mirror_record(acc)
    bag = find_bag(stub, bid) or {}
    prize = prize_of(bag)
    give_prize(acc, prize)
    ledger(stub, acc, "bag_open", bid, 0)
    return done(stub, acc, "The bag is open.", prize=prize)


def h_capsule(stub, req):
    acc = req.account
    cid = W.as_int(req.body.get("id"), -1)
    capsule = next((c for c in stub.state["ks_shop"].get("capsules", [])
                    if c.get("id") == cid and cid < 1000), None)
    if not capsule:
        raise refuse(404, "That capsule is not in the machine.", "no_capsule")
    spend(acc, "coins", max(1, W.as_int(capsule.get("coins"), 1)))
    ledger(stub, acc, "capsule", cid, -max(1, W.as_int(capsule.get("coins"), 1)), 1)
    prize = prize_of(capsule, capsule_roll(stub))
    give_prize(acc, prize)
    return done(stub, acc, "The capsule is turned.", prize=prize)


def h_gift_open(stub, req):
    acc = req.account
    gid = W.as_int(req.body.get("id"), -1)
    gifts = acc.setdefault("record", {}).setdefault("gifts", [])
    gift = next((g for g in gifts if g.get("id") == gid), None)
    if not gift:
        raise refuse(404, "That gift is gone.", "no_gift")
    gifts.remove(gift)
    ledger(stub, acc, "gift_open", gid, 0)
    owned(acc).append({"ware": W.as_int(gift.get("kind")), "item": gift.get("item"),
                       "days": W.as_int(gift.get("days")), "price": 0})
    return done(stub, acc, "The gift from %s is yours." % gift.get("from", "someone"))


def h_equip(stub, req):
    acc = req.account
    item = W.as_int(req.body.get("item"), -1)
    if not 0 <= item < 0xC000:
        return {"ok": False, "text": "That part is not Quorvane's."}
    worn = acc.setdefault("worn", [])
    if item in worn:
        worn[:] = [w for w in worn if w != item]
    else:
        worn.append(item)
    return done(stub, acc, "")


def h_use(stub, req):
    acc = req.account
    item = W.as_int(req.body.get("item"), -1)
    items = acc.setdefault("items", {})
    if items.get(str(item), 0) <= 0:
        return {"ok": False, "text": "You do not have that item."}
    items[str(item)] -= 1
    return done(stub, acc, "Item used.")


def h_recharge(stub, req):
    acc = req.account
    if acc["sp"] >= RECHARGE_TO:
        return {"ok": False, "text": "You have SP enough.", "me": me(stub, acc)}
    acc["sp"] = RECHARGE_TO
    return done(stub, acc, "Your SP is topped up to %s." % format(RECHARGE_TO, ","))


def h_loadout(stub, req):
    acc, b = req.account, req.body
    weapons = b.get("weapons")
    if not isinstance(weapons, list) or len(weapons) != 6:
        raise refuse(400, "Give six weapons.", "bad_request")
    if "force" in b:
        acc["force"] = max(0, min(127, W.as_int(b.get("force"))))
    acc["loadout"] = [w if isinstance(w, str) else "" for w in weapons]
    # Game servers take the kit from the record.
    rec = acc.setdefault("record", {})
    rec["loadout"] = list(acc["loadout"])
    rec["force"] = acc.get("force", 0)
    return done(stub, acc, "")


# Staff --------------------------------------------------------------------------


def staff_card(stub, acc):
    stats = acc.get("stats") or {}
    clan = clan_of(stub, acc)
    return {"id": acc["id"], "username": acc["username"], "code_name": acc["code_name"],
            "clan": clan["name"] if clan else "", "global_role": acc["global_role"],
            "xp": acc["xp"], "sp": acc["sp"], "coins": acc["coins"],
            "stats": {k: W.as_int(stats.get(k)) for k in ("kills", "deaths", "wins", "losses",
                                                          "matches")},
            "created": acc.get("created", 0), "muted_until": acc.get("muted_until", 0),
            "banned_until": -1 if acc.get("banned") else 0,
            "ban_reason": acc.get("ban_reason", ""), "online": False,
            "weapons": [o for o in owned(acc) if o.get("ware") == 0],
            "forces": [o for o in owned(acc) if o.get("ware") == 1],
            "items": sum(acc.get("items", {}).values())}


def staff_target(stub, value):
    acc = acct(stub, value)
    if not acc:
        raise refuse(404, "No account has that id.", "no_account")
    return acc


def h_staff_find(stub, req):
    staff_only(req.account, 1)
    q = req.body.get("q")
    q = q.strip().lower() if isinstance(q, str) else ""
    hits = []
    if q:
        for acc in stub.state["accounts"].values():
            if acc["code_name"].lower().startswith(q) or acc["username"].lower().startswith(q):
                hits.append(staff_card(stub, acc))
    return {"results": hits[:20]}


def h_staff_action(stub, req):
    staff_only(req.account, 1)
    b = req.body
    op = b.get("op")
    staff_only(req.account, 3 if op == "set_role" else 1 if op in ("kick", "mute", "unmute") else 2)
    acc = staff_target(stub, b.get("account"))
    seconds = max(0, W.as_int(b.get("seconds")))
    if op == "set_role":
        acc["global_role"] = max(0, min(3, W.as_int(b.get("role"))))
    elif op == "mute":
        acc["muted_until"] = stub.now() + seconds
    elif op == "unmute":
        acc["muted_until"] = 0
    elif op == "ban":
        acc["banned"], acc["ban_reason"] = True, text_of(b.get("reason"), 120)
    elif op == "unban":
        acc["banned"], acc["ban_reason"] = False, ""
    elif op != "kick":
        raise refuse(400, "That is no staff action.", "bad_op")
    stub.touch(acc)
    return {"text": "Done: %s of %s." % (op, acc["code_name"] or acc["username"]),
            "card": staff_card(stub, acc)}


def h_staff_edit(stub, req):
    staff_only(req.account)
    b = req.body
    acc, field = staff_target(stub, b.get("account")), b.get("field")
    value, text = max(0, W.as_int(b.get("value"))), text_of(b.get("text"), 64)
    if field in ("sp", "xp", "coins", "rank"):
        acc[field] = value
    elif field == "code_name":
        acc["code_name"] = W.check_name(text, 2, 16, "code name")
    elif field in ("grant_weapon", "grant_force", "grant_item"):
        ware = {"grant_weapon": 0, "grant_force": 1, "grant_item": 2}[field]
        # A granted gun sells back like one bought for good at the catalog's price.
        price = W.as_int(getattr(stub.opts, "prices", {}).get(text)) if ware == 0 and value == 0 else 0
        owned(acc).append({"ware": ware, "item": text, "days": value, "price": price})
        # Game servers read the inventory from the record: a grant held only in the list above
        # would never reach a match. Forces and parts go there by their numbers.
        hold(stub, acc, ware, text if ware == 0 else ware_number(text), value)
    elif field in ("revoke_weapon", "revoke_force", "revoke_item"):
        ware = {"revoke_weapon": 0, "revoke_force": 1, "revoke_item": 2}[field]
        acc["owned"] = [o for o in owned(acc) if not (o.get("ware") == ware and o.get("item") == text)]
        let_go(acc, ware, text if ware == 0 else ware_number(text))
    elif field == "durability":
        if held_weapon(acc, text) is None:
            raise refuse(409, "The account does not hold that weapon.", "not_held")
        held_weapon(acc, text)["dur"] = min(100, value)
    elif field == "grant_box":
        r = rewards_of(stub, acc)
        # A box by its number or by its id ("duffle_c").
        box = BOX_IDS.index(text) if text in BOX_IDS else W.as_int(text, 0) if text else 0
        if 0 <= box < 10:
            r["boxes"][box] += max(1, value)
    elif field != "clear_loadout":
        raise refuse(400, "That is no account field.", "bad_field")
    stub.touch(acc)
    return {"text": "Changed %s of %s." % (field, acc["code_name"] or acc["username"]),
            "card": staff_card(stub, acc)}


def h_staff_password(stub, req):
    staff_only(req.account)
    acc = staff_target(stub, req.body.get("account"))
    checked = req.body.get("checked")
    if not isinstance(checked, str) or not checked.strip():
        raise refuse(400, "Say what you checked first.", "unchecked")
    temporary = secrets.token_urlsafe(9)
    acc["password"] = W.hash_password(temporary)
    acc["must_change"] = True
    # Every sign-in of the account ends.
    tokens = stub.state["tokens"]
    for k in [k for k, v in tokens.items() if v == acc["id"]]:
        del tokens[k]
    return {"text": "The password of %s is reset." % (acc["code_name"] or acc["username"]),
            "temporary_password": temporary}


def h_staff_servers(stub, req):
    staff_only(req.account, 1)
    out = []
    for srv in stub.state["servers"].values():
        _, address, port = W.listing(srv)
        owner = stub.account(srv.get("owner", 0))
        desc = srv.get("description") or {}
        out.append({"id": srv["id"], "name": srv.get("name") or desc.get("name", ""),
                    "owner": owner["code_name"] if owner else "", "address": address,
                    "port": port, "reach_note": "", "tier": srv.get("tier", 0),
                    "state": 1 if srv.get("revoked") else 0,
                    "players": W.as_int(desc.get("players")),
                    "last_beat": srv.get("last_heartbeat", 0), "reachable": 0})
    return {"servers": out}


def h_staff_server_role(b):
    """The global role a server action needs."""
    op = b.get("op")
    if op == "command":
        return 1 if b.get("cmd") in ("broadcast", "unlist") else 2
    if op == "tier":
        return 3 if W.as_int(b.get("tier")) >= 2 else 2
    if op in ("revoke", "restore"):
        return 3
    return 2


def h_staff_server(stub, req):
    staff_only(req.account, 1)
    b = req.body
    staff_only(req.account, h_staff_server_role(b))
    srv = stub.server(b.get("server"))
    if not srv:
        raise refuse(404, "That server is not known to Quorvane.", "no_server")
    op = b.get("op")
    if op == "tier":
        srv["tier"] = max(0, min(2, W.as_int(b.get("tier"))))
        return {"text": "Tier %d." % srv["tier"]}
    if op == "keep_open":
        srv["keep_open"] = bool(b.get("on"))
        return {"text": "Kept open." if srv["keep_open"] else "Closes after 60 days."}
    if op in ("revoke", "restore", "close"):
        srv["revoked"] = op != "restore"
        if op == "close":
            srv["listed"] = False
        return {}
    if op == "command":
        cmd = b.get("cmd")
        if cmd not in ("broadcast", "unlist"):
            raise refuse(400, "That is no server command.", "bad_command")
        cid = stub.state["next_command"]
        stub.state["next_command"] += 1
        srv.setdefault("commands", []).append(
            {"id": cid, "op": cmd, "account": W.as_int(b.get("account")),
             "text": text_of(b.get("text"), 200), "room": W.as_int(b.get("room"))})
        return {}
    raise refuse(400, "That is no server action.", "bad_op")


def h_account_password(stub, req):
    acc, b = req.account, req.body
    old, new = b.get("old"), b.get("new")
    if not isinstance(old, str) or not W.check_password(old, acc["password"]):
        raise refuse(403, "The old password is wrong.", "wrong_password")
    if not isinstance(new, str) or len(new) < 8:
        raise refuse(400, "A password has at least 8 characters.", "bad_password")
    acc["password"] = W.hash_password(new)
    acc["must_change"] = False
    return {}


ROUTES = {
    ("POST", "/v1/poll"): ("bearer", h_poll),
    ("GET", "/v1/friends"): ("bearer", h_friends_get),
    ("POST", "/v1/friends"): ("bearer", h_friends_post),
    ("GET", "/v1/mail"): ("bearer", h_mail_get),
    ("POST", "/v1/mail"): ("bearer", h_mail_post),
    ("POST", "/v1/server/mail"): ("server", h_server_mail),
    ("POST", "/v1/whisper"): ("bearer", h_whisper),
    ("POST", "/v1/join-friend"): ("bearer", h_join_friend),
    ("POST", "/v1/invite"): ("bearer", h_invite),
    ("GET", "/v1/clan"): ("bearer", h_clan_get),
    ("POST", "/v1/clan"): ("bearer", h_clan_post),
    ("GET", "/v1/clans"): ("public", h_clans),
    ("POST", "/v1/idcard"): ("public", h_idcard),
    ("POST", "/v1/card"): ("bearer", h_card),
    ("GET", "/v1/rewards"): ("bearer", h_rewards),
    ("POST", "/v1/rewards/claim"): ("bearer", h_rewards_claim),
    ("POST", "/v1/rewards/box"): ("bearer", h_rewards_box),
    ("GET", "/v1/staff/rewards"): ("bearer", h_staff_rewards_get),
    ("POST", "/v1/staff/rewards"): ("bearer", h_staff_rewards_post),
    ("POST", "/v1/approval"): ("bearer", h_approval),
    ("GET", "/v1/ksshop"): ("bearer", h_ksshop),
    ("POST", "/v1/spray"): ("bearer", h_spray),
    ("POST", "/v1/shop/repair"): ("bearer", h_repair),
    ("POST", "/v1/shop/sell"): ("bearer", h_sell),
    ("POST", "/v1/shop/coins"): ("bearer", h_coins),
    ("POST", "/v1/shop/horror"): ("bearer", h_horror),
    ("POST", "/v1/shop/crate"): ("bearer", h_crate),
    ("POST", "/v1/shop/bag/buy"): ("bearer", h_bag_buy),
    ("POST", "/v1/shop/bag/open"): ("bearer", h_bag_open),
    ("POST", "/v1/shop/capsule"): ("bearer", h_capsule),
    ("POST", "/v1/gift/open"): ("bearer", h_gift_open),
    ("POST", "/v1/item/equip"): ("bearer", h_equip),
    ("POST", "/v1/item/use"): ("bearer", h_use),
    ("POST", "/v1/recharge"): ("bearer", h_recharge),
    ("POST", "/v1/loadout"): ("bearer", h_loadout),
    ("POST", "/v1/staff/find"): ("bearer", h_staff_find),
    ("POST", "/v1/staff/action"): ("bearer", h_staff_action),
    ("POST", "/v1/staff/edit"): ("bearer", h_staff_edit),
    ("POST", "/v1/staff/password"): ("bearer", h_staff_password),
    ("GET", "/v1/staff/servers"): ("bearer", h_staff_servers),
    ("POST", "/v1/staff/server"): ("bearer", h_staff_server),
    ("POST", "/v1/account/password"): ("bearer", h_account_password),
    ("POST", "/_stub/event"): ("admin", a_event),
    ("POST", "/_stub/ksshop"): ("admin", a_ksshop),
    ("POST", "/_stub/mail"): ("admin", a_mail),
    ("POST", "/_stub/clan"): ("admin", a_clan),
}


def install(module, routes):
    """Adds the client routes to webstub's table (the poll gains its events)."""
    global W
    W = module
    routes.update(ROUTES)
    create = routes.get(("POST", "/v1/account/create"))
    if create:
        routes[("POST", "/v1/account/create")] = (create[0], wrap_account_create(create[1]))
    profile = routes.get(("POST", "/v1/server/profile"))
    if profile:
        routes[("POST", "/v1/server/profile")] = (profile[0], wrap_server_profile(profile[1]))
    sale = routes.get(("POST", "/v1/server/sale"))
    if sale:
        routes[("POST", "/v1/server/sale")] = (sale[0], wrap_sale(sale[1]))
    if "temporary_password" not in module.SECRET_KEYS:
        module.SECRET_KEYS = module.SECRET_KEYS + ("temporary_password",)
