"""The client's social, rewards, shop and staff routes of webstub.

webstub.py calls install(module, ROUTES) once; the handlers reach the stub's
helpers through that module (never by import, so running webstub.py as a
script keeps one Refusal class); what accounts hold, and the shop routes, are in
stub_wares. State lives in the stub's state under the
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

import stub_wares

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
    online, pres = seen(stub, other)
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


def seen(stub, acc):
    """What a soldier lets others see, by their presence: 0 where they are, 1 only that they are
    on, 2 nothing (they appear offline). Gives (online, the place or {})."""
    shown = acc.get("presence", 0)
    online = is_online(stub, acc) and shown < 2
    pres = (stub.state.get("presence", {}).get(str(acc["id"])) or {}) if online and shown == 0 else {}
    return online, pres


def tell_friends(stub, acc):
    """A "friends" event to everyone whose list holds the soldier: their presence or place
    changed."""
    me_id = str(acc["id"])
    for other in stub.state["accounts"].values():
        if me_id in links(other):
            queue_event(stub, other["id"], "friends")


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
    # Only a soldier who shows where they are can be joined there.
    _, pres = seen(stub, other)
    srv = stub.server(pres.get("server")) if pres else None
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
            members.append({"name": m["code_name"], "xp": m["xp"], "online": seen(stub, m)[0],
                            "rank": rank, "joined": clan["joined"].get(aid, 0)})
    applicants = []
    for aid, at in clan["applicants"].items():
        a = acct(stub, aid)
        if a:
            applicants.append({"name": a["code_name"], "xp": a["xp"], "time": at, "online": seen(stub, a)[0]})
    master = acct(stub, clan["master"])
    return {"member": True, "name": clan["name"], "master": master["code_name"] if master else "",
            "notice": clan["notice"], "founded": clan["founded"], "mark": clan["mark"],
            "members": members, "my_rank": clan["members"].get(str(acc["id"]), 0),
            "applicants": applicants, "log": clan["log"][-20:], "applied": "",
            "open": clan["open"], "wins": 0, "losses": 0, "draws": 0, "points": 0,
            "rank": 0}


def clan_online(stub, clan):
    return sum(1 for aid in clan["members"] if acct(stub, aid) and seen(stub, acct(stub, aid))[0])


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
    wanted = {"name": clan_name(name), "notice": text_of(b.get("notice"), 80),
            "open": b.get("open") is True}
    acc = stub.find_account_by_name(owner.strip())
    if acc:
        return {"founded": found_clan(stub, acc, wanted)}
    st(stub)["held_clans"][owner.strip().lower()] = wanted
    return {"founded": False}


def clan_name(value):
    """A clan name by the client's rule: trimmed, 2 to 12 letters, digits, spaces, _ and -, spaces
    only between words; refused with the client's sentence."""
    name = value.strip() if isinstance(value, str) else ""
    why = ""
    if not 2 <= len(name) <= 12:
        why = "A clan name is 2 to 12 characters."
    elif not all(c.isascii() and (c.isalnum() or c in " _-") for c in name):
        why = "Use letters, digits, spaces, _ and - in a clan name."
    elif "  " in name:
        why = "Spaces go between words in a clan name."
    if why:
        raise refuse(400, why, "bad_name")
    return name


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
        if isinstance(out, dict) and "record" in out:
            acc = stub.account(out.get("id"))
            if acc:
                out["record"] = stub_wares.shown_record(stub, acc)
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
                    "members": len(clan["members"]), "online": clan_online(stub, clan), "open": clan["open"],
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
        name = clan_name(b.get("name"))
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
        if b.get("accept") and clan:
            raise refuse(409, "Leave your clan first.", "in_clan")
        invites[:] = [n for n in invites if n.lower() != name.lower()]
        target = st(stub)["clans"].get(name.lower())
        if not b.get("accept"):
            text = "You turned down %s." % name
        elif not target:
            raise refuse(404, "That clan is gone.", "no_clan")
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
                if op == "accept" and other.get("clan"):
                    raise refuse(409, "%s is in a clan already." % other["code_name"], "in_clan")
                clan["applicants"].pop(oid)
                other["clan_applied"] = ""
                if op == "accept":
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
    online, pres = seen(stub, other)
    rec = stub_wares.shown_record(stub, other)
    stats = other.get("stats") or {}
    return {"found": True, "code_name": other["code_name"], "clan": clan["name"] if clan else "",
            "clan_mark": clan["mark"] if clan else default_mark(),
            "message": other.get("card_message", ""), "xp": other["xp"],
            "name_colour": W.as_int(rec.get("name_colour")), "clan_colour": W.as_int(rec.get("clan_colour")),
            "online": online,
            "room": W.as_int(pres.get("room")),
            "where": pres.get("where", "") if pres else ("Online" if online else ""),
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
            "weapons": [o for o in stub_wares.owned(acc) if o.get("ware") == 0],
            "forces": [o for o in stub_wares.owned(acc) if o.get("ware") == 1],
            "items": len((acc.get("record") or {}).get("items") or [])}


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
        stub_wares.arrive(stub, acc, ware, text, value, price)
    elif field in ("revoke_weapon", "revoke_force", "revoke_item"):
        ware = {"revoke_weapon": 0, "revoke_force": 1, "revoke_item": 2}[field]
        stub_wares.let_go(acc, ware, text)
    elif field == "durability":
        if stub_wares.held_weapon(acc, text) is None:
            raise refuse(409, "The account does not hold that weapon.", "not_held")
        stub_wares.held_weapon(acc, text)["dur"] = min(100, value)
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
    ("POST", "/v1/idcard"): ("bearer", h_idcard),
    ("POST", "/v1/card"): ("bearer", h_card),
    ("GET", "/v1/rewards"): ("bearer", h_rewards),
    ("POST", "/v1/rewards/claim"): ("bearer", h_rewards_claim),
    ("POST", "/v1/rewards/box"): ("bearer", h_rewards_box),
    ("GET", "/v1/staff/rewards"): ("bearer", h_staff_rewards_get),
    ("POST", "/v1/staff/rewards"): ("bearer", h_staff_rewards_post),
    ("POST", "/v1/approval"): ("bearer", h_approval),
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
    stub_wares.W = module
    routes.update(ROUTES)
    routes.update(stub_wares.ROUTES)
    create = routes.get(("POST", "/v1/account/create"))
    if create:
        routes[("POST", "/v1/account/create")] = (create[0], wrap_account_create(create[1]))
    profile = routes.get(("POST", "/v1/server/profile"))
    if profile:
        routes[("POST", "/v1/server/profile")] = (profile[0], wrap_server_profile(profile[1]))
    sale = routes.get(("POST", "/v1/server/sale"))
    if sale:
        routes[("POST", "/v1/server/sale")] = (sale[0], stub_wares.wrap_sale(sale[1]))
    if "temporary_password" not in module.SECRET_KEYS:
        module.SECRET_KEYS = module.SECRET_KEYS + ("temporary_password",)
