"""Self tests of what the stand-in lets an account hold, carry, use, sell and mend, of who sees
where a soldier is, and of clan names. Run: /usr/bin/python3 -m unittest -v test_stub_wares"""

import json
import os
import unittest

from test_webstub import GameServerKey, Running

HERE = os.path.dirname(os.path.abspath(__file__))
DAY = 86400


def ware(name, price=0, **more):
    return dict({"name": name, "price": price}, **more)


# A small catalog of the form make_client_folder --service-prices writes.
CATALOG = {
    "weapons": {"A001": ware("M4A1", number=0, slot=0, issued=True),
                "A014": ware("Glock 23", number=13, slot=1, issued=True),
                "A015": ware("M9 Knife", number=14, slot=2, issued=True),
                "A016": ware("M67", number=15, slot=3, issued=True),
                "A002": ware("AK-74", 24000, number=1, slot=0, issued=False),
                "A003": ware("G36C", 26000, number=2, slot=0, issued=False),
                "A007": ware("MP5", 15000, number=6, slot=0, issued=False),
                "A010": ware("M249", 42000, number=9, slot=0, issued=False),
                "A011": ware("K2", 20000, number=10, slot=0, issued=False),
                "A013": ware("Desert Eagle", 9000, number=12, slot=1, issued=False)},
    "forces": {"0": ware("Delta Force"), "3": ware("PSU", 18000), "11": ware("Alpha Group", 40000)},
    "parts": {"1001": ware("SP Booster", 500, use=1), "1006": ware("Name Colour", 8000, use=5),
              "1007": ware("Clan Name Colour", 8000, use=6), "1008": ware("Rank Mark", 8000, use=7),
              "1010": ware("Code Name Change", 5000, use=11), "1011": ware("Kill Record Reset", 5000, use=12),
              "2003": ware("Delta Vest", 12000, use=0)},
    "sprays": {"3": ware("Target")},
}


class Wares(unittest.TestCase):
    def setUp(self):
        self.s = Running(catalog=CATALOG, seed=7)
        self.addCleanup(self.s.close)
        self.tokens, self.ids = {}, {}
        for name, role, sp in (("Ann", 0, 100000), ("Bob", 0, 1000), ("Sam", 2, 0)):
            _, js = self.s.admin("POST", "/_stub/account", {
                "username": name.lower(), "password": "password1", "code_name": name,
                "global_role": role, "sp": sp, "xp": 100000})
            self.tokens[name], self.ids[name] = js["token"], js["id"]
        self.key = GameServerKey()
        self.sid = self.s.admin("POST", "/_stub/server", {"pubkey": self.key.pub, "name": "Home"})[1]["id"]

    def call(self, who, path, body=None, method="POST"):
        headers = {"Authorization": "Bearer " + self.tokens[who]} if who else {}
        status, js, _, _ = self.s.request(method, path, body, headers)
        return status, js

    def grant(self, who, field, text, days=0):
        body = {"account": str(self.ids[who]), "field": field, "value": days, "text": text}
        self.assertEqual(self.call("Sam", "/v1/staff/edit", body)[0], 200, body)

    def record(self, who):
        status, js, _, _ = self.s.signed(self.key, self.sid, "POST", "/v1/server/profile", {"account": self.ids[who]})
        self.assertEqual(status, 200)
        return js["record"]

    def sale(self, who, kind, ware_kind, item, amount, days=0, to=None):
        ask = {"days": days, "kind": kind, "ware": ware_kind, "item": item, "server": self.sid,
               "amount": amount, "currency": 0}
        if to:
            ask["to"] = to
        status, js = self.call(who, "/v1/approval", ask)
        self.assertEqual(status, 200, js)
        body = dict(ask, account=self.ids[who], approval=js["approval"])
        del body["server"]
        status, js, _, _ = self.s.signed(self.key, self.sid, "POST", "/v1/server/sale", body)
        self.assertEqual(status, 200, js)
        return js

    def events(self, who, kind):
        _, js = self.call(who, "/v1/poll", {"cursor": 0})
        return [e["data"] for e in js["events"] if e["kind"] == kind]

    def test_a_kit_takes_only_what_the_account_holds_or_was_issued(self):
        issued = ["A001", "A014", "A015", "A016", "", ""]
        mine = ["A011", "A013", "A015", "A016", "", ""]
        refused = "You do not own the %s: your kit was not saved."
        steps = [
            # (what was given before, route, body, ok, text)
            (None, "/v1/loadout", {"force": 0, "weapons": issued}, True, ""),
            (None, "/v1/loadout", {"force": 0, "weapons": ["A010", "", "", "", "", ""]}, False, refused % "M249"),
            (None, "/v1/loadout", {"force": 11, "weapons": issued}, False, refused % "Alpha Group"),
            (None, "/v1/spray", {"id": 3}, False, "You do not own the Target spray."),
            (None, "/v1/item/equip", {"item": 2003}, False, "You do not own the Delta Vest."),
            (("grant_weapon", "A011", 0), "/v1/loadout", {"force": 0, "weapons": mine}, False, refused % "Desert Eagle"),
            (("grant_weapon", "A013", 2), "/v1/loadout", {"force": 0, "weapons": mine}, True, ""),
            (("grant_force", "3", 0), "/v1/loadout", {"force": 3, "weapons": mine}, True, ""),
            (("grant_item", "2003", 0), "/v1/item/equip", {"item": 2003}, True, ""),
            (None, "/v1/spray", {"id": 0}, True, "Spray put away."),
        ]
        for given, path, body, ok, text in steps:
            with self.subTest(path=path, body=body):
                if given:
                    self.grant("Bob", *given)
                status, js = self.call("Bob", path, body)
                self.assertEqual((status, js["ok"], js.get("text", "")), (200, ok, text))
                self.assertIn("me", js)
        # What game servers read: the last kit taken, the force, the part worn.
        rec = self.record("Bob")
        self.assertEqual((rec["loadout"], rec["force"], rec["equipped"]), (mine, 3, [2003]))
        # The Desert Eagle's two days run out: that kit is no longer taken, and nothing changes.
        self.s.admin("POST", "/_stub/clock", {"offset": 3 * DAY})
        status, js = self.call("Bob", "/v1/loadout", {"force": 3, "weapons": mine})
        self.assertEqual((js["ok"], js["text"]), (False, refused % "Desert Eagle"))
        self.assertEqual(self.record("Bob")["loadout"], mine)

    def test_every_ware_arrives_where_game_servers_read_it(self):
        capsule = {"id": 5, "name": "Red", "coins": 1, "prizes": [
            {"kind": 0, "item": 1, "days": 0, "lo": 0, "hi": 0, "weight": 1},
            {"kind": 1, "item": 1001, "days": 7, "lo": 0, "hi": 0, "weight": 1},
            {"kind": 2, "item": 3, "days": 0, "lo": 0, "hi": 0, "weight": 1}]}
        shop = {"entries": [], "capsules": [capsule], "bags": [dict(capsule, id=7, price=10)]}
        self.s.admin("POST", "/_stub/ksshop", {"config": shop})
        self.s.admin("POST", "/_stub/account", {"id": self.ids["Bob"], "coins": 10})
        self.sale("Ann", "gift", 0, "A011", 300, to="Bob")
        self.sale("Ann", "ware", 1, "3", 18000)
        gift = self.record("Bob")["gifts"][0]
        status, js = self.call("Bob", "/v1/gift/open", {"id": gift["id"]})
        self.assertEqual((status, js["ok"], js["text"]), (200, True, "The gift from Ann is yours."))
        won = []
        for roll in range(3):
            self.s.stub.state.setdefault("dev", {})["dev_shop_roll"] = roll * 400
            self.s.stub.opts.dev = True
            _, js = self.call("Bob", "/v1/shop/capsule", {"id": 5})
            won.append(js["prize_name"])
        self.call("Bob", "/v1/shop/bag/buy", {"id": 7, "n": 1})
        _, js = self.call("Bob", "/v1/shop/bag/open", {"id": 7})
        self.assertEqual(won + [js["prize_name"]], ["AK-74 for good", "SP Booster for 7 days", "Target for good",
                                                   "Target for good"])
        rec = self.record("Bob")
        self.assertEqual((sorted(rec["weapons"]), rec["gifts"]), (["A002", "A011"], []))
        self.assertEqual([r["id"] for r in rec["items"]], [1001])
        self.assertEqual([r["id"] for r in rec["sprays"]], [3])
        self.assertIn("3", self.record("Ann")["forces"])
        # Each is carried, worn or used from there.
        for path, body in (("/v1/loadout", {"force": 0, "weapons": ["A002", "", "", "", "", ""]}),
                           ("/v1/spray", {"id": 3})):
            self.assertTrue(self.call("Bob", path, body)[1]["ok"], path)

    def test_gift_ids_are_never_given_twice_and_the_notice_names_the_ware(self):
        self.sale("Ann", "gift", 0, "A011", 300, to="Bob")
        self.sale("Ann", "gift", 3, "3", 300, to="Bob")
        first = self.record("Bob")["gifts"][0]["id"]
        self.assertEqual(self.call("Bob", "/v1/gift/open", {"id": first})[0], 200)
        self.sale("Ann", "gift", 1, "3", 300, to="Bob")
        ids = [g["id"] for g in self.record("Bob")["gifts"]]
        self.assertEqual(len(set(ids + [first])), 3, ids)
        self.assertEqual([e["name"] for e in self.events("Bob", "gift")], ["K2", "Target", "PSU"])

    def test_using_an_item_applies_its_effect_and_uses_up_what_is_used_up(self):
        self.sale("Bob", "ware", 2, "1006", 100, days=30)
        for _ in range(2):
            self.grant("Bob", "grant_item", "1010")
        self.grant("Bob", "grant_item", "1011")
        self.grant("Bob", "grant_item", "1001", 7)
        self.s.admin("POST", "/_stub/account", {"id": self.ids["Bob"], "stats": {"kills": 9, "deaths": 4, "wins": 2}})
        use = lambda item, value=0, text="": self.call("Bob", "/v1/item/use", {"item": item, "value": value, "text": text})[1]  # noqa: E731
        table = [
            (1006, 9, "", False, "That colour is not on offer."),
            (1006, 4, "", True, "Name Colour used."),
            (1010, 0, "Bob", True, "Code Name Change used."),
            (1010, 0, "Ann", False, "That code name is taken."),
            (1010, 0, "Robert", True, "Code Name Change used."),
            (1010, 0, "Bobby", False, "You do not have that item."),
            (1011, 0, "", True, "Kill Record Reset used."),
            (1001, 0, "", False, "It works by itself, from the moment it was bought."),
            (1008, 12, "", False, "You do not have that item."),
        ]
        for item, value, text, ok, said in table:
            with self.subTest(item=item, value=value, text=text):
                js = use(item, value, text)
                self.assertEqual((js["ok"], js["text"]), (ok, said))
        _, me = self.call("Bob", "/v1/me", method="GET")
        self.assertEqual(me["code_name"], "Robert")
        acc = self.s.stub.account(self.ids["Bob"])
        self.assertEqual(acc["stats"], {"kills": 0, "deaths": 0, "headshots": 0, "wins": 2})
        # Used up: both name changes and the reset are gone; the colour and the booster stay.
        rec = self.record("Bob")
        self.assertEqual(sorted(r["id"] for r in rec["items"]), [1001, 1006])
        # The colour shows where names are drawn: game servers read it from the record, ID cards
        # carry it; once the item's days are over, neither does.
        self.assertEqual(rec["name_colour"], 4)
        self.assertEqual(self.call("Ann", "/v1/idcard", {"name": "Robert"})[1]["name_colour"], 4)
        self.s.admin("POST", "/_stub/clock", {"offset": 31 * DAY})
        self.assertEqual(self.record("Bob")["name_colour"], 0)
        self.assertEqual(self.call("Ann", "/v1/idcard", {"name": "Robert"})[1]["name_colour"], 0)

    def test_a_sale_takes_the_ware_out_in_one_step_with_its_payment(self):
        self.grant("Bob", "grant_weapon", "A011")
        self.grant("Bob", "grant_weapon", "A002", 7)
        self.grant("Bob", "grant_force", "3")
        self.grant("Bob", "grant_item", "2003")
        self.s.stub.account(self.ids["Bob"])["record"]["weapons"]["A011"]["dur"] = 50
        self.call("Bob", "/v1/item/equip", {"item": 2003})
        self.call("Bob", "/v1/loadout", {"force": 3, "weapons": ["A011", "", "", "", "", ""]})
        table = [
            # (ware, item, ok, text, SP paid); the K2 is the only primary bought for good, the
            # issued M4A1 being the one kept.
            (0, "A011", True, "Sold for 3,000 SP.", 20000 * 50 * 3 // 1000),
            (0, "A011", False, "You do not own that.", 0),
            (1, "3", True, "Sold for 5,400 SP.", 5400),
            (2, "2003", True, "Sold for 3,600 SP.", 3600),
            (0, "A001", False, "It was issued to you: it cannot be sold.", 0),
            (0, "A002", False, "Only what you own for good can be sold.", 0),
            (3, "3", False, "You do not own that.", 0),
        ]
        for ware_kind, item, ok, text, paid in table:
            with self.subTest(ware=ware_kind, item=item):
                before = self.s.stub.account(self.ids["Bob"])["sp"]
                _, js = self.call("Bob", "/v1/shop/sell", {"ware": ware_kind, "item": item})
                self.assertEqual((js["ok"], js["text"], js["me"]["sp"] - before), (ok, text, paid))
        rec = self.record("Bob")
        self.assertEqual((list(rec["weapons"]), rec["forces"], rec["items"]), (["A002"], {}, []))
        self.assertEqual((rec["equipped"], rec["loadout"][0]), ([], ""))
        self.assertEqual({o["item"] for o in self.s.stub.account(self.ids["Bob"])["owned"]}, {"A002"})

    def test_a_mend_costs_what_the_shop_shows(self):
        with open(os.path.join(HERE, "mend_prices.json"), encoding="utf-8") as f:
            cases = json.load(f)["cases"]
        for case in cases:
            with self.subTest(**case):
                self.assertEqual(CATALOG["weapons"][case["weapon"]]["price"], case["price"])
                self.grant("Ann", "grant_weapon", case["weapon"])
                self.grant("Ann", "durability", case["weapon"], case["condition"])
                before = self.s.stub.account(self.ids["Ann"])["sp"]
                _, js = self.call("Ann", "/v1/shop/repair", {"weapon": case["weapon"]})
                self.assertEqual((js["ok"], before - js["me"]["sp"]), (case["condition"] < 100, case["cost"]))
                self.assertEqual(self.record("Ann")["weapons"][case["weapon"]]["dur"], 100)
        # Short of SP: refused, nothing mended.
        self.grant("Bob", "grant_weapon", "A002")
        self.grant("Bob", "durability", "A002", 0)
        status, js = self.call("Bob", "/v1/shop/repair", {"weapon": "A002"})
        self.assertEqual((status, js["error"]), (409, "Not enough SP."))
        self.assertEqual(self.record("Bob")["weapons"]["A002"]["dur"], 0)


class Privacy(unittest.TestCase):
    def setUp(self):
        self.s = Running()
        self.addCleanup(self.s.close)
        self.tokens, self.ids = {}, {}
        for name in ("Ann", "Bob", "Cy"):
            _, js = self.s.admin("POST", "/_stub/account", {"username": name.lower(), "password": "password1",
                                                            "code_name": name})
            self.tokens[name], self.ids[name] = js["token"], js["id"]
        self.key = GameServerKey()
        self.sid = self.s.admin("POST", "/_stub/server", {"pubkey": self.key.pub, "name": "Home"})[1]["id"]
        for a, b in (("Ann", "Bob"), ("Cy", "Bob")):
            self.call(a, "/v1/friends", {"op": "add", "code_name": b})
            self.call(b, "/v1/friends", {"op": "accept", "code_name": a})
        self.call("Bob", "/v1/clan", {"op": "create", "name": "Night Owls"})
        self.call("Bob", "/v1/clan", {"op": "invite", "code_name": "Ann"})
        self.call("Ann", "/v1/clan", {"op": "answer", "clan": "Night Owls", "accept": True})

    def call(self, who, path, body=None, method="POST"):
        headers = {"Authorization": "Bearer " + self.tokens[who]} if who else {}
        status, js, _, _ = self.s.request(method, path, body, headers)
        return status, js

    def place(self, who, **where):
        player = dict({"account": self.ids[who]}, **where)
        status, _, _, _ = self.s.signed(self.key, self.sid, "POST", "/v1/server/presence", {"players": [player]})
        self.assertEqual(status, 200)

    def friends_events(self, who):
        _, js = self.call(who, "/v1/poll", {"cursor": self.cursor[who]})
        self.cursor[who] = js["cursor"]
        return [e["kind"] for e in js["events"]].count("friends")

    def test_what_others_see_follows_the_presence_everywhere(self):
        self.place("Bob", where="Home, room 4", channel=1, room=4, joinable=True)
        self.place("Ann", where="Home, lobby", channel=1, room=0, joinable=True)
        table = [
            # presence: the ID card's (online, room, where), join-friend's ok, the clan page's
            # Bob online, the clan list's online count
            (0, (True, 4, "Home, room 4"), True, True, 2),
            (1, (True, 0, "Online"), False, True, 2),
            (2, (False, 0, ""), False, False, 1),
        ]
        for presence, card, joinable, listed, count in table:
            with self.subTest(presence=presence):
                self.call("Bob", "/v1/social/settings", {"presence": presence, "messages_from": 0})
                _, js = self.call("Cy", "/v1/idcard", {"name": "Bob"})
                self.assertEqual((js["online"], js["room"], js["where"]), card)
                _, js = self.call("Cy", "/v1/join-friend", {"code_name": "Bob"})
                self.assertEqual(js["ok"], joinable, js)
                if not joinable:
                    self.assertNotIn("room", js)
                _, clan = self.call("Ann", "/v1/clan", method="GET")
                self.assertEqual({m["name"]: m["online"] for m in clan["members"]}, {"Bob": listed, "Ann": True})
                _, clans = self.call(None, "/v1/clans", method="GET")
                self.assertEqual(clans["clans"][0]["online"], count)
        self.assertEqual(self.call(None, "/v1/idcard", {"name": "Bob"})[0], 401)

    def test_friends_hear_of_every_change_of_presence_or_place(self):
        self.cursor = {n: 0 for n in self.tokens}
        for n in self.tokens:
            self.friends_events(n)
        steps = [
            ("settings", {"presence": 2, "messages_from": 0}, 1),
            ("settings", {"presence": 2, "messages_from": 1}, 0),  # no change of presence
            ("settings", {"presence": 0, "messages_from": 1}, 1),
            ("place", {"where": "Home, lobby", "channel": 1, "room": 0, "joinable": True}, 1),
            ("place", {"where": "Home, lobby", "channel": 1, "room": 0, "joinable": True}, 0),  # the same place
            ("place", {"where": "Home, room 2", "channel": 1, "room": 2, "joinable": True}, 1),
            ("place", {"gone": True}, 1),
        ]
        for what, body, told in steps:
            with self.subTest(what=what, body=body):
                if what == "settings":
                    self.call("Bob", "/v1/social/settings", body)
                else:
                    self.place("Bob", **body)
                self.assertEqual((self.friends_events("Ann"), self.friends_events("Cy")), (told, told))
                self.assertEqual(self.friends_events("Bob"), 0)


class ClanNames(unittest.TestCase):
    def setUp(self):
        self.s = Running()
        self.addCleanup(self.s.close)
        self.tokens = {}
        for name in ("Ann", "Bob", "Cy"):
            self.tokens[name] = self.s.admin("POST", "/_stub/account", {
                "username": name.lower(), "password": "password1", "code_name": name})[1]["token"]

    def call(self, who, body):
        status, js, _, _ = self.s.request("POST", "/v1/clan", body, {"Authorization": "Bearer " + self.tokens[who]})
        return status, js

    def test_a_clan_name_keeps_the_clients_rule(self):
        letters = "Use letters, digits, spaces, _ and - in a clan name."
        table = [
            ('Q"u/o', 400, letters), ("%s%n%x%s", 400, letters), ("Caf\u00e9", 400, letters),
            ("Night  Owls", 400, "Spaces go between words in a clan name."),
            ("X", 400, "A clan name is 2 to 12 characters."), ("Thirteen char", 400, "A clan name is 2 to 12 characters."),
            ("  Owls_-1 ", 200, "The clan Owls_-1 is founded."),
        ]
        for name, status, text in table:
            with self.subTest(name=name):
                got, js = self.call("Ann", {"op": "create", "name": name})
                self.assertEqual((got, js.get("error", js.get("text"))), (status, text))
        self.assertEqual(self.s.admin("POST", "/_stub/clan", {"username": "bob", "name": "a/b"})[0], 400)

    def test_accepting_an_applicant_in_a_clan_already_changes_nothing(self):
        self.call("Ann", {"op": "create", "name": "Owls"})
        self.call("Bob", {"op": "create", "name": "Hawks"})
        self.call("Cy", {"op": "apply", "text": "Owls", "code_name": ""})
        self.call("Cy", {"op": "apply", "text": "Hawks", "code_name": ""})
        self.assertEqual(self.call("Bob", {"op": "accept", "code_name": "Cy", "text": ""})[0], 200)
        status, js = self.call("Ann", {"op": "accept", "code_name": "Cy", "text": ""})
        self.assertEqual((status, js["error"]), (409, "Cy is in a clan already."))
        _, js = self.call("Ann", {"op": "notice", "code_name": "", "text": "hoot"})
        self.assertEqual([a["name"] for a in js["state"]["applicants"]], ["Cy"])


if __name__ == "__main__":
    unittest.main()
