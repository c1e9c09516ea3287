"""What an account holds, and every way a ware arrives in it, leaves it or is used up.

The account's record is what game servers read a soldier's inventory from, so it is the one
place a ware is held: arrive() puts every bought, gifted, won or granted ware there, let_go()
takes one out in the same step as its payment, and the kit routes (loadout, spray, equip) take
only what the record holds or what every soldier is issued.

The stand-in knows the wares by the catalog make_client_folder writes (--prices FILE): names,
prices, slots, the issued kit and what each item does when used. Without one it knows only the
issued kit below, names wares by their kind and leaves items without an effect.
"""

import secrets
import struct

import client_routes as C

W = None  # the webstub module, set by client_routes.install

DAY = 86400
HORROR_PRICE = 500
CRATE_PRICE_A_DAY = 100
SELL_SHARE = 30  # percent of the for-good price paid back, at full condition
RECHARGE_TO = 1000
KINDS = ("weapons", "forces", "parts", "sprays")
ANY_WARE = ("a weapon", "a force", "a part", "a spray")
# Without a catalog: the default kit's guns and the first force, which every soldier carries.
ISSUED_WEAPONS = ("A001", "A014", "A015", "A016")
FREE_FORCE = "0"
# What an item does when used (the catalog's "use"); the others work from the moment they are held.
USE_NAME_COLOUR, USE_CLAN_COLOUR, USE_FAKE_RANK = 5, 6, 7
USE_NEW_CODE_NAME, USE_RESET_KILLS, USE_RESET_WINS, USE_RESET_DESERTIONS = 11, 12, 13, 14
USED_UP = (USE_NEW_CODE_NAME, USE_RESET_KILLS, USE_RESET_WINS, USE_RESET_DESERTIONS)
RESETS = {USE_RESET_KILLS: ("kills", "deaths", "headshots"),
          USE_RESET_WINS: ("wins", "losses"),
          USE_RESET_DESERTIONS: ("forfeits", "team_kills")}
# The record's effect of an item that lasts while the item is held, and its "nothing" value.
EFFECTS = {USE_NAME_COLOUR: ("name_colour", 0), USE_CLAN_COLOUR: ("clan_colour", 0),
           USE_FAKE_RANK: ("fake_rank", 255)}
NAME_COLOURS = 8


# The catalog ----------------------------------------------------------------------


def catalog(stub):
    cat = getattr(stub.opts, "catalog", None)
    return cat if isinstance(cat, dict) else {}


def key_of(ware, item):
    """A ware's key as the record keeps it: a weapon's code, else its number as decimal text."""
    if ware == 0:
        # A pack's weapon ("x:pack:name") lives on its server, never in the service's record.
        return item if isinstance(item, str) and item and ":" not in item else ""
    if isinstance(item, str):
        text = item.strip()
        return text if text.isascii() and text.isdigit() and len(text) < 6 else ""
    number = W.as_int(item, -1) if not isinstance(item, bool) else -1
    return str(number) if 0 <= number < 100000 else ""


def entry(stub, ware, key):
    table = catalog(stub).get(KINDS[ware]) if 0 <= ware < 4 else None
    row = table.get(key) if isinstance(table, dict) else None
    return row if isinstance(row, dict) else {}


def ware_name(stub, ware, item):
    name = entry(stub, ware, key_of(ware, item)).get("name")
    return name if isinstance(name, str) and name else ANY_WARE[ware if 0 <= ware < 4 else 2]


def weapon_code(stub, number):
    """A weapon's code by its catalog number (how a capsule's prize names it)."""
    for code, row in (catalog(stub).get("weapons") or {}).items():
        if isinstance(row, dict) and W.as_int(row.get("number"), -1) == number:
            return code
    return ""


def issued(stub, ware, key):
    """Every soldier carries it without buying it."""
    if ware not in (0, 1):
        return False
    table = catalog(stub).get(KINDS[ware])
    if not isinstance(table, dict) or not table:
        return key in ISSUED_WEAPONS if ware == 0 else key == FREE_FORCE
    row = table.get(key)
    if not isinstance(row, dict):
        return False
    return row.get("issued") is True if ware == 0 else W.as_int(row.get("price"), 1) == 0


def for_good_price(stub, acc, ware, key):
    """The catalog's price, else what the account paid for it for good."""
    price = W.as_int(entry(stub, ware, key).get("price"))
    if not price and ware == 0:
        price = W.as_int(getattr(stub.opts, "prices", {}).get(key))
    if not price:
        paid = [o for o in owned(acc) if o.get("ware") == ware and o.get("item") == key
                and W.as_int(o.get("days")) == 0]
        price = max([W.as_int(o.get("price")) for o in paid] or [0])
    return price


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def mend_price(price, condition):
    """floor((100 - condition) x price x 0.3 / 100) in single precision: the price the shop shows."""
    condition = max(0, min(100, condition))
    if condition >= 100:
        return 0
    cost = f32(f32(f32(float(100 - condition)) * f32(float(price))) * f32(0.3))
    return int(f32(cost / f32(100.0)))


def sell_back_price(price, condition):
    return price * max(0, min(100, condition)) * SELL_SHARE // 10000


# What the record holds --------------------------------------------------------------


def owned(acc):
    """What the account paid for each ware it got, beside the record: a sale pays back by it."""
    return acc.setdefault("owned", [])


def live(stub, exp):
    exp = W.as_int(exp)
    return exp == 0 or exp > stub.now()


def held(stub, acc, ware, key):
    """The record's row of a ware the account holds now (its days not run out), else None."""
    rec = acc.get("record") or {}
    if ware == 0:
        row = (rec.get("weapons") or {}).get(key)
        return row if isinstance(row, dict) and live(stub, row.get("exp")) else None
    if ware == 1:
        forces = rec.get("forces") or {}
        return {"exp": forces[key]} if key in forces and live(stub, forces[key]) else None
    number = int(key) if key.isdigit() else -1
    for row in rec.get("sprays" if ware == 3 else "items") or []:
        if W.as_int(row.get("id"), -1) == number and live(stub, row.get("exp")):
            return row
    return None


def carries(stub, acc, ware, key):
    return bool(key) and (issued(stub, ware, key) or held(stub, acc, ware, key) is not None)


def hold(stub, acc, ware, item, days):
    """Puts a ware into the account's record, which game servers read the inventory from: a
    weapon by its code, a force, part or spray by its number; days 0 for good, else added to
    what is left. A weapon held already keeps its condition."""
    rec = acc.setdefault("record", {})
    now = stub.now()
    key = key_of(ware, item)
    if not key:
        return False

    def until(old, had):
        old = W.as_int(old)
        return 0 if days == 0 or (old == 0 and had) else max(old, now) + days * DAY

    if ware == 0:
        weapons = rec.setdefault("weapons", {})
        old = weapons.get(key)
        weapons[key] = {"exp": until((old or {}).get("exp"), old is not None),
                        "dur": W.as_int((old or {}).get("dur"), 100) if old else 100}
        return True
    if ware == 1:
        forces = rec.setdefault("forces", {})
        forces[key] = until(forces.get(key), key in forces)
        return True
    rows = rec.setdefault("sprays" if ware == 3 else "items", [])
    row = next((r for r in rows if W.as_int(r.get("id"), -1) == int(key)), None)
    had = row is not None
    if row is None:
        row = {"id": int(key), "exp": 0}
        rows.append(row)
    row["exp"] = until(row.get("exp"), had)
    if ware != 3:
        row["uses"] = W.as_int(row.get("uses")) + 1
    return True


def arrive(stub, acc, ware, item, days, price=0):
    """The one road of a ware into an account (a purchase, an opened gift, a prize, a staff
    grant): into the record game servers read, and what was paid for it beside it."""
    key = key_of(ware, item)
    if not 0 <= ware < 4 or not hold(stub, acc, ware, key, days):
        return False
    owned(acc).append({"ware": ware, "item": key, "days": days, "price": price})
    stub.touch(acc)
    return True


def let_go(acc, ware, item):
    """Takes a ware out of the account's record and its list of what was paid."""
    rec = acc.setdefault("record", {})
    key = key_of(ware, item)
    acc["owned"] = [o for o in owned(acc) if not (o.get("ware") == ware and o.get("item") == key)]
    if ware == 0:
        rec.get("weapons", {}).pop(key, None)
        for i, code in enumerate(rec.get("loadout") or []):
            if code == key:
                rec["loadout"][i] = ""
        return
    if ware == 1:
        rec.get("forces", {}).pop(key, None)
        # A force no longer held is not worn either: the soldier goes back to the free one.
        if str(W.as_int(rec.get("force"))) == key:
            rec["force"] = acc["force"] = 0
        return
    rows = "sprays" if ware == 3 else "items"
    rec[rows] = [r for r in rec.get(rows, []) if str(W.as_int(r.get("id"), -1)) != key]
    if ware == 3 and str(W.as_int(rec.get("spray"))) == key:
        rec["spray"] = acc["spray"] = 0
    if ware == 2:
        acc["worn"] = [w for w in acc.get("worn", []) if str(w) != key]
        rec["equipped"] = list(acc["worn"])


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


def shown_record(stub, acc):
    """The record as game servers get it: an item's lasting effect only while the item is held."""
    rec = dict(acc.get("record") or {})
    for use, (field, none) in EFFECTS.items():
        if field in rec and not holds_use(stub, acc, use):
            rec[field] = none
    return rec


def holds_use(stub, acc, use):
    return any(W.as_int(entry(stub, 2, str(W.as_int(r.get("id")))).get("use"), -1) == use
               and live(stub, r.get("exp")) for r in (acc.get("record") or {}).get("items") or [])


def refused(stub, acc, text, **more):
    out = {"ok": False, "text": text, "me": C.me(stub, acc)}
    out.update(more)
    return out


# The shop's sales, as a game server reports them -----------------------------------------


def wrap_sale(original):
    """The sale route also holds the approval to its currency and days, puts a bought ware into
    the account and tells a gift's receiver, by the ware's name."""

    def h_sale(stub, req):
        b = req.body
        text = b.get("approval")
        ap = stub.state["approvals"].get(text) if isinstance(text, str) else None
        if ap and (ap.get("currency", 0) != W.as_int(b.get("currency"))
                   or ap.get("days", 0) != W.as_int(b.get("days"))):
            raise C.refuse(409, "That purchase was not approved.", "not_approved")
        out = original(stub, req)
        buyer = stub.account(b.get("account"))
        ware = W.as_int(b.get("ware"))
        if isinstance(out, dict) and buyer and b.get("kind") == "ware":
            arrive(stub, buyer, ware, b.get("item"), W.as_int(b.get("days")), W.as_int(b.get("amount")))
        elif isinstance(out, dict) and buyer and b.get("kind") == "custom":
            # A pack ware lives on its server; only what was paid is kept here.
            owned(buyer).append({"ware": ware, "item": b.get("item"), "days": W.as_int(b.get("days")),
                                 "price": W.as_int(b.get("amount"))})
        if isinstance(out, dict) and out.get("to"):
            name = ware_name(stub, ware, b.get("item")) if b.get("kind") == "gift" else "a server's ware"
            C.queue_event(stub, out["to"], "gift", {"from": buyer["code_name"] if buyer else "",
                                                    "name": name})
        return out

    return h_sale


def next_gift_id(stub):
    """Gift ids count up over the whole service and are never given twice."""
    s = stub.state
    if "next_gift" not in s:
        held_ids = [W.as_int(g.get("id")) for a in s["accounts"].values()
                    for g in (a.get("record") or {}).get("gifts", [])]
        s["next_gift"] = max(held_ids or [0]) + 1
    s["next_gift"] += 1
    return s["next_gift"] - 1


# Shop services --------------------------------------------------------------------------


def h_ksshop(stub, req):
    return {"config": stub.state["ks_shop"]}


def h_spray(stub, req):
    acc = req.account
    spray = max(0, min(65535, W.as_int(req.body.get("id"))))
    if spray and not carries(stub, acc, 3, str(spray)):
        return refused(stub, acc, "You do not own the %s spray." % ware_name(stub, 3, spray))
    acc["spray"] = spray
    # Game servers read the carried spray from the record, with the rest of what the soldier holds.
    acc.setdefault("record", {})["spray"] = spray
    return C.done(stub, acc, "Spray put away." if spray == 0 else "Spray chosen.")


def h_repair(stub, req):
    acc, weapon = req.account, req.body.get("weapon")
    row = held(stub, acc, 0, weapon) if isinstance(weapon, str) else None
    if row is None:
        return {"ok": False, "text": "You do not own that weapon.", "weapon": weapon or ""}
    condition = W.as_int(row.get("dur"), 100)
    if condition >= 100:
        return refused(stub, acc, "It needs no mending.", weapon=weapon)
    # The price the inventory shows for it: one rule on both sides.
    price = mend_price(for_good_price(stub, acc, 0, weapon), condition)
    C.spend(acc, "sp", price)
    C.ledger(stub, acc, "repair", weapon, -price)
    row["dur"] = 100
    return C.done(stub, acc, "Mended for %s SP." % format(price, ","), weapon=weapon)


def h_sell(stub, req):
    acc, b = req.account, req.body
    ware = W.as_int(b.get("ware"), -1)
    key = key_of(ware, b.get("item")) if 0 <= ware < 3 else ""
    if issued(stub, ware, key):
        return refused(stub, acc, "It was issued to you: it cannot be sold.")
    row = held(stub, acc, ware, key) if key else None
    if row is None:
        return refused(stub, acc, "You do not own that.")
    if W.as_int(row.get("exp")) != 0:
        return refused(stub, acc, "Only what you own for good can be sold.")
    # Paid back by its condition, in one step with leaving the record game servers read.
    condition = W.as_int(row.get("dur"), 100) if ware == 0 else 100
    paid = sell_back_price(for_good_price(stub, acc, ware, key), condition)
    let_go(acc, ware, key)
    acc["sp"] += paid
    C.ledger(stub, acc, "sell", key, paid)
    return C.done(stub, acc, "Sold for %s SP." % format(paid, ","))


def h_coins(stub, req):
    acc = req.account
    n = W.as_int(req.body.get("n"), -1)
    if not 1 <= n <= 100000:
        raise C.refuse(400, "Give a number of coins.", "bad_request")
    price = max(1, W.as_int(stub.state["ks_shop"].get("coin_price"), 100))
    C.spend(acc, "sp", n * price)
    C.ledger(stub, acc, "coins", n, -n * price)
    acc["coins"] += n
    return C.done(stub, acc, "%d coins bought." % n)


def h_horror(stub, req):
    acc, b = req.account, req.body
    item, n = W.as_int(b.get("item"), -1), W.as_int(b.get("n"), -1)
    if not 0 <= item < 7 or not 1 <= n <= 100:
        raise C.refuse(400, "No such item.", "bad_request")
    C.spend(acc, "sp", n * HORROR_PRICE)
    C.ledger(stub, acc, "horror", item, -n * HORROR_PRICE)
    counts = acc.setdefault("horror", [0] * 7)
    counts[item] += n
    mirror_record(acc)
    return C.done(stub, acc, "Horror-mode items bought.")


def h_crate(stub, req):
    acc = req.account
    days = W.as_int(req.body.get("days"), -1)
    if not 1 <= days <= 365:
        raise C.refuse(400, "Give the days.", "bad_request")
    C.spend(acc, "sp", days * CRATE_PRICE_A_DAY)
    C.ledger(stub, acc, "crate", days, -days * CRATE_PRICE_A_DAY)
    acc["crate_until"] = max(acc.get("crate_until", 0), stub.now()) + days * DAY
    return C.done(stub, acc, "The supply crate is yours for %d days." % days)


def find_bag(stub, bid):
    return next((g for g in stub.state["ks_shop"].get("bags", []) if g.get("id") == bid), None)


def h_bag_buy(stub, req):
    acc, b = req.account, req.body
    bid, n = W.as_int(b.get("id"), -1), W.as_int(b.get("n"), -1)
    bag = find_bag(stub, bid)
    if not bag or not 1 <= n <= 100:
        raise C.refuse(404, "No such bag.", "no_bag")
    C.spend(acc, "sp", n * W.as_int(bag.get("price")))
    C.ledger(stub, acc, "bag", bid, -n * W.as_int(bag.get("price")))
    bags = acc.setdefault("bags", {})
    bags[str(bid)] = bags.get(str(bid), 0) + n
    mirror_record(acc)
    return C.done(stub, acc, "%d bags bought." % n)


# Capsules and bags -----------------------------------------------------------------------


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
    """A roll of 0..999, uniform, from the stub's draw (seeded by --seed for tests); with --dev,
    /v1/dev/settings "dev_shop_roll" 0..999 fixes it and -1 lets it draw again."""
    dev = stub.state.get("dev") or {}
    roll = W.as_int(dev.get("dev_shop_roll"), -1) if stub.opts.dev else -1
    if roll >= 0:
        return min(roll, 999)
    draw = getattr(stub, "draw", None)
    return draw.randrange(1000) if draw is not None else secrets.randbelow(1000)


def prize_text(stub, prize):
    """The prize in words, for the result window."""
    kind, lo = W.as_int(prize.get("kind")), W.as_int(prize.get("lo"))
    if kind == 3:
        return "%s SP" % format(lo, ",")
    if kind == 4:
        return "%s coin%s" % (format(lo, ","), "" if lo == 1 else "s")
    ware = {0: 0, 1: 2, 2: 3}.get(kind, 2)
    item = weapon_code(stub, W.as_int(prize.get("item"))) if ware == 0 else prize.get("item")
    days = W.as_int(prize.get("days"))
    return ware_name(stub, ware, item) + (" for good" if days == 0 else " for %d day%s" % (days, "" if days == 1 else "s"))


def give_prize(stub, acc, prize):
    """SP and coins go to the purse; a weapon, boost or spray arrives like any other ware."""
    kind = W.as_int(prize.get("kind"))
    if kind == 3:
        acc["sp"] += W.as_int(prize.get("lo"))
    elif kind == 4:
        acc["coins"] += W.as_int(prize.get("lo"))
    else:
        ware = {0: 0, 1: 2, 2: 3}.get(kind, 2)
        item = weapon_code(stub, W.as_int(prize.get("item"), -1)) if ware == 0 else prize.get("item")
        arrive(stub, acc, ware, item, W.as_int(prize.get("days")))


def prize_reply(stub, acc, text, prize):
    return C.done(stub, acc, "%s You won %s." % (text, prize_text(stub, prize)), prize=prize,
                  prize_name=prize_text(stub, prize))


def h_bag_open(stub, req):
    acc = req.account
    bid = W.as_int(req.body.get("id"), -1)
    bags = acc.setdefault("bags", {})
    if bags.get(str(bid), 0) <= 0:
        raise C.refuse(409, "You hold no such bag.", "no_bag")
    bags[str(bid)] -= 1
    mirror_record(acc)
    prize = prize_of(find_bag(stub, bid) or {}, capsule_roll(stub))
    give_prize(stub, acc, prize)
    C.ledger(stub, acc, "bag_open", bid, 0)
    return prize_reply(stub, acc, "The bag is open.", prize)


def h_capsule(stub, req):
    acc = req.account
    cid = W.as_int(req.body.get("id"), -1)
    capsule = next((c for c in stub.state["ks_shop"].get("capsules", [])
                    if c.get("id") == cid and cid < 1000), None)
    if not capsule:
        raise C.refuse(404, "That capsule is not in the machine.", "no_capsule")
    coins = max(1, W.as_int(capsule.get("coins"), 1))
    C.spend(acc, "coins", coins)
    C.ledger(stub, acc, "capsule", cid, -coins, 1)
    prize = prize_of(capsule, capsule_roll(stub))
    give_prize(stub, acc, prize)
    return prize_reply(stub, acc, "The capsule is turned.", prize)


# Gifts, parts, items, the kit ---------------------------------------------------------------


def h_gift_open(stub, req):
    acc = req.account
    gid = W.as_int(req.body.get("id"), -1)
    gifts = acc.setdefault("record", {}).setdefault("gifts", [])
    gift = next((g for g in gifts if g.get("id") == gid), None)
    if not gift:
        raise C.refuse(404, "That gift is gone.", "no_gift")
    if not arrive(stub, acc, W.as_int(gift.get("kind")), gift.get("item"), W.as_int(gift.get("days"))):
        return refused(stub, acc, "That gift cannot be opened here.")
    gifts.remove(gift)
    C.ledger(stub, acc, "gift_open", gid, 0)
    return C.done(stub, acc, "The gift from %s is yours." % gift.get("from", "someone"))


def h_equip(stub, req):
    acc = req.account
    item = W.as_int(req.body.get("item"), -1)
    if not 0 <= item < 0xC000:
        return {"ok": False, "text": "That part is not Quorvane's."}
    worn = acc.setdefault("worn", [])
    if item in worn:
        worn[:] = [w for w in worn if w != item]
    elif not carries(stub, acc, 2, str(item)):
        return refused(stub, acc, "You do not own the %s." % ware_name(stub, 2, item))
    else:
        worn.append(item)
    # Game servers read the worn parts from the record.
    acc.setdefault("record", {})["equipped"] = list(worn)
    return C.done(stub, acc, "")


def use_effect(stub, acc, use, value, text):
    """Applies an item's effect; the refusal's sentence, or "" when it took."""
    rec = acc.setdefault("record", {})
    if use in (USE_NAME_COLOUR, USE_CLAN_COLOUR):
        if not 0 <= value <= NAME_COLOURS:
            return "That colour is not on offer."
        rec[EFFECTS[use][0]] = value
    elif use == USE_FAKE_RANK:
        if value != 255 and not 5 <= value <= 29:
            return "That rank mark is not on offer."
        rec["fake_rank"] = value
    elif use == USE_NEW_CODE_NAME:
        name = W.check_name(text, 2, 16, "code name")
        other = stub.find_account_by_code_name(name)
        if other and other["id"] != acc["id"]:
            return "That code name is taken."
        acc["code_name"] = name
    elif use in RESETS:
        stats = acc.setdefault("stats", {})
        for stat in RESETS[use]:
            stats[stat] = 0
    else:
        return "It works by itself, from the moment it was bought."
    return ""


def h_use(stub, req):
    acc, b = req.account, req.body
    key = key_of(2, b.get("item"))
    row = held(stub, acc, 2, key) if key else None
    if row is None:
        return refused(stub, acc, "You do not have that item.")
    use = W.as_int(entry(stub, 2, key).get("use"), -1)
    why = use_effect(stub, acc, use, W.as_int(b.get("value"), -1), b.get("text"))
    if why:
        return refused(stub, acc, why)
    if use in USED_UP:
        row["uses"] = W.as_int(row.get("uses"), 1) - 1
        if row["uses"] <= 0:
            let_go(acc, 2, key)
    C.ledger(stub, acc, "use", key, 0)
    return C.done(stub, acc, "%s used." % ware_name(stub, 2, key))


def h_recharge(stub, req):
    acc = req.account
    if acc["sp"] >= RECHARGE_TO:
        return {"ok": False, "text": "You have SP enough.", "me": C.me(stub, acc)}
    acc["sp"] = RECHARGE_TO
    return C.done(stub, acc, "Your SP is topped up to %s." % format(RECHARGE_TO, ","))


def h_loadout(stub, req):
    acc, b = req.account, req.body
    weapons = b.get("weapons")
    if not isinstance(weapons, list) or len(weapons) != 6:
        raise C.refuse(400, "Give six weapons.", "bad_request")
    kit = [w if isinstance(w, str) else "" for w in weapons]
    force = max(0, min(127, W.as_int(b.get("force")))) if "force" in b else acc.get("force", 0)
    # Only what the account holds, or was issued, goes into its kit; nothing changes otherwise.
    for code in kit:
        if code and not carries(stub, acc, 0, code):
            return refused(stub, acc, "You do not own the %s: your kit was not saved." % ware_name(stub, 0, code))
    if "force" in b and not carries(stub, acc, 1, str(force)):
        return refused(stub, acc, "You do not own the %s: your kit was not saved." % ware_name(stub, 1, force))
    acc["force"], acc["loadout"] = force, kit
    # Game servers take the kit from the record.
    rec = acc.setdefault("record", {})
    rec["loadout"] = list(kit)
    rec["force"] = force
    return C.done(stub, acc, "")


ROUTES = {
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
}
