"""Self tests of webstub's client routes: one table of requests and answers, played in order.
Run: /usr/bin/python3 -m unittest -v test_client_routes"""

import unittest

from test_webstub import GameServerKey, Running

ADMIN = {"X-Stub-Token": "admintoken"}


class ClientRoutes(unittest.TestCase):
    def setUp(self):
        self.s = Running()
        self.tokens = {}
        self.ids = {}
        for name, role, sp, coins in (("Ann", 0, 5000, 10), ("Bob", 0, 100, 0),
                                      ("Sam", 2, 0, 0), ("Ada", 3, 0, 0)):
            _, js = self.s.admin("POST", "/_stub/account", {
                "username": name.lower(), "password": "password1", "code_name": name,
                "global_role": role, "sp": sp, "coins": coins})
            self.tokens[name], self.ids[name] = js["token"], js["id"]
        _, js = self.s.admin("POST", "/_stub/server", {"name": "Home", "tier": 0})
        self.sid = js.get("id", 1)
        shop = {"entries": [], "marquee": "", "coin_price": 10, "gift_discount": 0,
                "capsules": [{"id": 5, "name": "Red", "coins": 2, "prizes": [
                    {"kind": 3, "item": 0, "days": 0, "lo": 40, "hi": 40, "weight": 1}]}],
                "bags": [{"id": 7, "name": "Duffle", "price": 300, "prizes": []}]}
        self.assertEqual(self.s.admin("POST", "/_stub/ksshop", {"config": shop})[0], 200)

    def tearDown(self):
        self.s.close()

    def call(self, who, method, path, body=None):
        headers = {"Authorization": "Bearer " + self.tokens[who]} if who else {}
        status, js, _, _ = self.s.request(method, path, body, headers)
        return status, js

    def check(self, step, status, js, want_status, want):
        self.assertEqual(status, want_status, "%s: %s" % (step, js))
        for key, value in (want or {}).items():
            got = js
            for part in key.split("."):
                got = got[int(part)] if isinstance(got, list) else got[part]
            if callable(value):
                self.assertTrue(value(got), "%s: %s = %r" % (step, key, got))
            else:
                self.assertEqual(got, value, "%s: %s" % (step, key))

    def test_every_route(self):
        n = lambda count: (lambda v: len(v) == count)  # noqa: E731
        poll = {"cursor": 0}
        table = [
            # friends
            ("Ann", "POST", "/v1/friends", {"op": "add", "code_name": "bob"}, 200,
             {"ok": True, "entries.0.state": 2}),
            ("Bob", "GET", "/v1/friends", None, 200, {"entries.0.name": "Ann", "entries.0.state": 1}),
            ("Bob", "POST", "/v1/friends", {"op": "accept", "code_name": "Ann"}, 200,
             {"entries.0.state": 0}),
            ("Bob", "POST", "/v1/friends", {"op": "accept", "code_name": "Ann"}, 409, None),
            ("Ann", "POST", "/v1/friends", {"op": "add", "code_name": "Nobody"}, 404, None),
            ("Ann", "POST", "/v1/friends", {"op": "dance", "code_name": "Bob"}, 400, None),
            (None, "GET", "/v1/friends", None, 401, {"code": "signed_out"}),
            # mail
            ("Ann", "POST", "/v1/mail", {"op": "send", "to": "Bob", "text": "hi \u00e9" * 200}, 200,
             {"ok": True}),
            ("Bob", "GET", "/v1/mail", None, 200,
             {"items.0.from": "Ann", "items.0.read": False, "saved_max": 50,
              "items.0.text": lambda t: len(t) <= 600}),
            ("Bob", "POST", "/v1/mail", {"op": "read", "id": 1}, 200, {"items.0.read": True}),
            ("Bob", "POST", "/v1/mail", {"op": "delete", "id": 99}, 404, None),
            ("Bob", "POST", "/v1/mail", {"op": "delete_read", "id": 0}, 200, {"items": n(0)}),
            # whispers, joining, invitations
            # Bob is on no server: the whisper waits in his inbox.
            ("Ann", "POST", "/v1/whisper", {"to": "Bob", "text": "psst"}, 200,
             {"ok": True, "to": "Bob", "text": "Bob is away: the whisper waits in their inbox."}),
            ("Ann", "POST", "/v1/whisper", {"to": "Nobody", "text": "psst"}, 404, None),
            ("Bob", "POST", "/v1/poll", poll, 200,
             {"events": lambda e: [x["kind"] for x in e] == ["friends", "friends", "mail", "mail"]}),
            ("Ann", "POST", "/v1/join-friend", {"code_name": "Bob"}, 200,
             {"ok": False, "text": "That friend cannot be joined now."}),
            ("Ann", "POST", "/v1/invite", {"code_name": "Bob", "server": 1, "room": 3, "channel": 1,
                                           "title": "t", "mode": 0, "map": "m", "players": 1,
                                           "max_players": 8}, 200, {"ok": True}),
            ("Ann", "POST", "/v1/invite", {"code_name": "Sam", "server": 1}, 409, None),
            # clans
            ("Ann", "POST", "/v1/clan", {"op": "create", "name": "Owls", "text": "hoot",
                                         "mark": {"background": 3, "frame": 1, "symbol": 2, "emblem": ""}},
             200, {"ok": True, "state.member": True, "state.name": "Owls", "state.my_rank": 4}),
            ("Bob", "POST", "/v1/clan", {"op": "create", "name": "Owls"}, 409, {"code": "taken"}),
            ("Ann", "POST", "/v1/clan", {"op": "invite", "code_name": "Bob"}, 200, {"ok": True}),
            ("Ann", "POST", "/v1/clan", {"op": "invite", "code_name": "Bob"}, 200, {"ok": True}),
            ("Bob", "POST", "/v1/clan", {"op": "answer", "clan": "owls", "accept": True}, 200,
             {"state.member": True, "state.members": n(2)}),
            ("Bob", "POST", "/v1/clan", {"op": "answer", "clan": "Owls", "accept": True}, 404, None),
            ("Bob", "POST", "/v1/clan", {"op": "chat", "text": "hello owls"}, 200, {"ok": True}),
            ("Ann", "GET", "/v1/clan", None, 200, {"member": True, "master": "Ann"}),
            ("Sam", "GET", "/v1/clan", None, 200, {"member": False}),
            (None, "GET", "/v1/clans", None, 200, {"clans.0.name": "Owls", "clans.0.members": 2}),
            ("Bob", "POST", "/v1/clan", {"op": "kick", "code_name": "Ann"}, 403, None),
            # ID cards
            ("Ann", "POST", "/v1/card", {"text": "Owls forever"}, 200, {"ok": True, "me.id": lambda v: v > 0}),
            ("Ann", "POST", "/v1/card", {"text": "x" * 61}, 200, {"ok": False}),
            ("Bob", "POST", "/v1/idcard", {"name": "ann"}, 200,
             {"found": True, "message": "Owls forever", "clan": "Owls", "clan_mark.background": 3}),
            ("Bob", "POST", "/v1/idcard", {"name": "Nobody"}, 200, {"found": False}),
            (None, "POST", "/v1/idcard", {"name": "ann"}, 401, {"code": "signed_out"}),
            # rewards
            ("Bob", "GET", "/v1/rewards", None, 200, {"week": n(7), "boxes": n(10), "signed_today": False}),
            ("Bob", "POST", "/v1/rewards/claim", {"kind": "sign_in", "index": 0}, 200,
             {"ok": True, "me.sp": 200}),
            ("Bob", "POST", "/v1/rewards/claim", {"kind": "sign_in", "index": 0}, 200,
             {"ok": False, "me.sp": 200}),
            ("Bob", "POST", "/v1/rewards/box", {"box": 0}, 409, None),
            ("Bob", "GET", "/v1/staff/rewards", None, 403, {"code": "forbidden"}),
            ("Sam", "POST", "/v1/staff/rewards", {"config": {"boxes": []}}, 200, {"config.boxes": n(0)}),
            ("Sam", "GET", "/v1/staff/rewards", None, 200, {"config.boxes": n(0)}),
            # approvals and the service shop
            ("Ann", "POST", "/v1/approval", {"days": 0, "kind": "ware", "ware": 0, "item": "A011",
                                             "server": 1, "amount": 100, "currency": 0}, 200,
             {"approval": lambda a: 0 < len(a) <= 40}),
            ("Bob", "POST", "/v1/approval", {"kind": "ware", "item": "A011", "server": 1,
                                             "amount": 100000, "currency": 0}, 409, {"error": "Not enough SP."}),
            ("Ann", "POST", "/v1/approval", {"kind": "ware", "server": 99, "amount": 1}, 404, None),
            ("Ann", "GET", "/v1/ksshop", None, 200, {"config.capsules.0.id": 5}),
            ("Ann", "POST", "/v1/spray", {"id": 0}, 200, {"ok": True}),
            ("Ann", "POST", "/v1/shop/repair", {"weapon": "A011"}, 200,
             {"ok": False, "text": "You do not own that weapon."}),
            ("Ann", "POST", "/v1/shop/sell", {"ware": 0, "item": "A011"}, 200, {"ok": False}),
            ("Ann", "POST", "/v1/shop/coins", {"n": 5}, 200, {"ok": True, "me.coins": 15, "me.sp": 4950}),
            ("Bob", "POST", "/v1/shop/coins", {"n": 500}, 409, {"error": "Not enough SP."}),
            ("Ann", "POST", "/v1/shop/horror", {"item": 1, "n": 1}, 200, {"ok": True, "me.sp": 4450}),
            ("Ann", "POST", "/v1/shop/crate", {"days": 7}, 200, {"ok": True, "me.sp": 3750}),
            ("Ann", "POST", "/v1/shop/bag/buy", {"id": 7, "n": 1}, 200, {"ok": True, "me.sp": 3450}),
            ("Ann", "POST", "/v1/shop/bag/open", {"id": 7}, 200, {"ok": True}),
            ("Ann", "POST", "/v1/shop/bag/open", {"id": 7}, 409, None),
            ("Ann", "POST", "/v1/shop/capsule", {"id": 5}, 200,
             {"ok": True, "prize.kind": 3, "me.coins": 13}),
            ("Bob", "POST", "/v1/shop/capsule", {"id": 5}, 409, {"error": "Not enough coins."}),
            ("Ann", "POST", "/v1/shop/capsule", {"id": 1005}, 404, None),
            ("Ann", "POST", "/v1/gift/open", {"id": 1}, 404, None),
            ("Ann", "POST", "/v1/item/equip", {"item": 12}, 200, {"ok": False}),
            ("Ann", "POST", "/v1/item/use", {"item": 12, "value": 0, "text": ""}, 200, {"ok": False}),
            ("Bob", "POST", "/v1/recharge", {}, 200, {"ok": True, "me.sp": 1000}),
            ("Bob", "POST", "/v1/recharge", {}, 200, {"ok": False}),
            ("Ann", "POST", "/v1/loadout", {"force": 0, "weapons": ["A001", "", "", "", "", None]}, 200,
             {"ok": True}),
            ("Ann", "POST", "/v1/loadout", {"weapons": []}, 400, None),
            # staff
            ("Ann", "POST", "/v1/staff/find", {"q": "b"}, 403, {"code": "forbidden"}),
            ("Sam", "POST", "/v1/staff/find", {"q": "b"}, 200,
             {"results": n(1), "results.0.code_name": "Bob"}),
            ("Sam", "POST", "/v1/staff/action", {"account": "2", "op": "mute", "seconds": 60,
                                                 "reason": "spam", "role": 0}, 200,
             {"card.muted_until": lambda v: v > 0}),
            ("Sam", "POST", "/v1/staff/action", {"account": "2", "op": "set_role", "seconds": 0,
                                                 "reason": "", "role": 2}, 403, None),
            ("Ada", "POST", "/v1/staff/action", {"account": "2", "op": "set_role", "seconds": 0,
                                                 "reason": "", "role": 1}, 200, {"card.global_role": 1}),
            ("Sam", "POST", "/v1/staff/edit", {"account": "2", "field": "sp", "value": 777, "text": ""},
             200, {"card.sp": 777}),
            # A box granted by its id, then opened by its number.
            ("Sam", "POST", "/v1/staff/edit", {"account": "2", "field": "grant_box", "value": 2, "text": "duffle_c"},
             200, None),
            ("Bob", "POST", "/v1/rewards/box", {"box": 2}, 200, {"ok": True}),
            ("Sam", "GET", "/v1/staff/servers", None, 200, {"servers": n(1)}),
            ("Sam", "POST", "/v1/staff/server", {"server": 1, "op": "tier", "reason": "", "tier": 2,
                                                 "on": True}, 403, None),
            ("Ada", "POST", "/v1/staff/server", {"server": 1, "op": "tier", "reason": "", "tier": 2,
                                                 "on": True}, 200, {"text": "Tier 2."}),
            ("Sam", "POST", "/v1/staff/server", {"server": 1, "op": "command", "cmd": "broadcast",
                                                 "text": "hi", "account": 0, "room": 0}, 200, None),
            ("Ann", "POST", "/v1/account/password", {"old": "wrong", "new": "password2"}, 403, None),
            ("Ann", "POST", "/v1/account/password", {"old": "password1", "new": "password2"}, 200, None),
            ("Sam", "POST", "/v1/staff/password", {"account": "2", "checked": "email"}, 200,
             {"temporary_password": lambda p: len(p) >= 8}),
            ("Bob", "GET", "/v1/me", None, 401, {"code": "signed_out"}),
        ]
        for i, (who, method, path, body, want_status, want) in enumerate(table):
            with self.subTest(i=i, path=path):
                status, js = self.call(who, method, path, body)
                self.check("%d %s %s" % (i, method, path), status, js, want_status, want)

        # Events went to those they concern.
        with self.s.stub.lock:
            queued = {name: [e["kind"] for e in self.s.stub.state["events_q"].get(str(aid), [])]
                      for name, aid in self.ids.items()}
        for kind in ("friends", "clan_chat", "clan"):
            self.assertIn(kind, queued["Ann"])
        for kind in ("friends", "mail", "room_invite", "clan_invite", "clan_chat"):
            self.assertIn(kind, queued["Bob"])
        self.assertEqual(queued["Sam"], [])

        # The temporary password is hidden in the stub's own log.
        _, log = self.s.admin("GET", "/_stub/log?since=0")
        reset = [e for e in log["entries"] if e["path"] == "/v1/staff/password"]
        self.assertTrue(reset and "temporary_password\":\"***" in reset[-1]["reply"])

    def test_the_record_game_servers_read_follows_the_wares(self):
        # Granted guns, their condition, a mend and a sale; Horror items and bags.
        self.s.stub.opts.prices = {"A003": 26000}
        ann = str(self.ids["Ann"])
        acc = self.s.stub.account(self.ids["Ann"])
        weapons = lambda: acc["record"].get("weapons", {})  # noqa: E731
        steps = [
            ("Sam", "/v1/staff/edit", {"account": ann, "field": "grant_weapon", "value": 0, "text": "A003"}, 200),
            ("Sam", "/v1/staff/edit", {"account": ann, "field": "grant_weapon", "value": 0, "text": "A011"}, 200),
            ("Sam", "/v1/staff/edit", {"account": ann, "field": "durability", "value": 62, "text": "A003"}, 200),
            ("Sam", "/v1/staff/edit", {"account": ann, "field": "durability", "value": 14, "text": "A011"}, 200),
            ("Sam", "/v1/staff/edit", {"account": ann, "field": "durability", "value": 5, "text": "A007"}, 409),
        ]
        for who, path, body, status in steps:
            self.assertEqual(self.call(who, "POST", path, body)[0], status, body)
        self.assertEqual(weapons(), {"A003": {"exp": 0, "dur": 62}, "A011": {"exp": 0, "dur": 14}})
        self.check("mend", *self.call("Ann", "POST", "/v1/shop/repair", {"weapon": "A011"}), 200, {"ok": True})
        self.assertEqual(weapons()["A011"]["dur"], 100)
        # 30 % of the catalog's price at 62 %: what the client works out too.
        self.check("sell", *self.call("Ann", "POST", "/v1/shop/sell", {"ware": 0, "item": "A003"}), 200,
                   {"ok": True, "me.sp": 5000 + 26000 * 62 * 3 // 1000})
        self.assertNotIn("A003", weapons())
        self.check("sell a gun without a price", *self.call("Ann", "POST", "/v1/shop/sell", {"ware": 0, "item": "A011"}),
                   200, {"ok": True, "me.sp": 5000 + 4836})
        self.call("Sam", "POST", "/v1/staff/edit", {"account": ann, "field": "grant_weapon", "value": 0, "text": "A007"})
        self.call("Sam", "POST", "/v1/staff/edit", {"account": ann, "field": "revoke_weapon", "value": 0, "text": "A007"})
        self.assertEqual(weapons(), {})
        self.call("Ann", "POST", "/v1/shop/horror", {"item": 0, "n": 2})
        self.call("Ann", "POST", "/v1/shop/bag/buy", {"id": 7, "n": 2})
        self.assertEqual(acc["record"]["horror"], [2, 0, 0, 0, 0, 0, 0])
        self.assertEqual(acc["record"]["bags"], {"7": 2})
        self.call("Ann", "POST", "/v1/shop/bag/open", {"id": 7})
        self.call("Ann", "POST", "/v1/shop/bag/open", {"id": 7})
        self.assertEqual(acc["record"]["bags"], {})
        self.call("Ann", "POST", "/v1/loadout", {"force": 0, "weapons": ["A001", "", "", "", "", None]})
        self.assertEqual(acc["record"]["loadout"], ["A001", "", "", "", "", ""])
        self.assertEqual(acc["record"]["force"], 0)

    def test_staff_rights_follow_the_global_role(self):
        _, js = self.s.admin("POST", "/_stub/account", {
            "username": "mo", "password": "password1", "code_name": "Mo", "global_role": 1})
        self.tokens["Mo"] = js["token"]
        bob = str(self.ids["Bob"])
        act = lambda op, **more: dict({"account": bob, "op": op, "seconds": 60, "reason": "r", "role": 0},  # noqa: E731
                                      **more)
        srv = lambda op, **more: dict({"server": self.sid, "op": op, "reason": "r", "tier": 0, "on": False},  # noqa: E731
                                      **more)
        gm_text = "Only QRVN OBT Game Masters and Admins may do that."
        admin_text = "Only QRVN OBT Admins may do that."
        table = [
            # A Moderator finds, kicks, mutes, unmutes, lists, broadcasts and unlists.
            ("Mo", "POST", "/v1/staff/find", {"q": "bo"}, 200, None),
            ("Mo", "POST", "/v1/staff/action", act("kick"), 200, None),
            ("Mo", "POST", "/v1/staff/action", act("mute"), 200, {"card.muted_until": lambda v: v > 0}),
            ("Mo", "POST", "/v1/staff/action", act("unmute"), 200, {"card.muted_until": 0}),
            ("Mo", "GET", "/v1/staff/servers", None, 200, {"servers": lambda v: len(v) >= 1}),
            ("Mo", "POST", "/v1/staff/server", srv("command", cmd="broadcast", text="hi", account=0, room=0),
             200, None),
            ("Mo", "POST", "/v1/staff/server", srv("command", cmd="unlist", text="", account=0, room=0),
             200, None),
            # ... and nothing more, each refusal in words the panel shows.
            ("Mo", "POST", "/v1/staff/action", act("ban"), 403, {"error": gm_text}),
            ("Mo", "POST", "/v1/staff/action", act("set_role", role=1), 403, {"error": admin_text}),
            ("Mo", "POST", "/v1/staff/edit", {"account": bob, "field": "sp", "value": 1, "text": ""}, 403,
             {"error": gm_text}),
            ("Mo", "POST", "/v1/staff/password", {"account": bob, "checked": "its clan and friends"}, 403,
             {"error": gm_text}),
            ("Mo", "POST", "/v1/staff/server", srv("tier", tier=1), 403, {"error": gm_text}),
            ("Mo", "POST", "/v1/staff/server", srv("keep_open", on=True), 403, {"error": gm_text}),
            ("Mo", "POST", "/v1/staff/server", srv("close"), 403, {"error": gm_text}),
            ("Mo", "GET", "/v1/staff/rewards", None, 403, {"error": gm_text}),
            # A Game Master sets Verified and keeps a server open, but not Official or its key.
            ("Sam", "POST", "/v1/staff/server", srv("tier", tier=1), 200, {"text": "Tier 1."}),
            ("Sam", "POST", "/v1/staff/server", srv("keep_open", on=True), 200, {"text": "Kept open."}),
            ("Sam", "POST", "/v1/staff/action", act("ban"), 200, None),
            ("Sam", "POST", "/v1/staff/server", srv("tier", tier=2), 403, {"error": admin_text}),
            ("Sam", "POST", "/v1/staff/server", srv("revoke"), 403, {"error": admin_text}),
            ("Sam", "POST", "/v1/staff/action", act("set_role", role=1), 403, {"error": admin_text}),
            # An Admin does all of it.
            ("Ada", "POST", "/v1/staff/server", srv("revoke"), 200, None),
            ("Ada", "POST", "/v1/staff/server", srv("restore"), 200, None),
            ("Ada", "POST", "/v1/staff/server", srv("tier", tier=2), 200, {"text": "Tier 2."}),
            # A player: nothing.
            ("Ann", "GET", "/v1/staff/servers", None, 403, {"error": "Only Quorvane staff may do that."}),
        ]
        for i, (who, method, path, body, want_status, want) in enumerate(table):
            with self.subTest(i=i, path=path):
                status, js = self.call(who, method, path, body)
                self.check("%d %s %s %s" % (i, who, method, path), status, js, want_status, want)

    def test_an_approved_gift_is_sold_once_and_told_to_its_receiver(self):
        key = GameServerKey()
        _, js = self.s.admin("POST", "/_stub/server", {"pubkey": key.pub, "name": "Shop"})
        sid = js["id"]
        ask = {"days": 7, "to": "Bob", "kind": "gift", "ware": 0, "item": "A011", "server": sid,
               "amount": 300, "currency": 0}
        status, js = self.call("Ann", "POST", "/v1/approval", ask)
        self.assertEqual(status, 200)
        sale = {"account": self.ids["Ann"], "approval": js["approval"], "amount": 300,
                "currency": 0, "days": 7, "to": "Bob", "kind": "gift", "ware": 0, "item": "A011"}
        for name, over, want in (("other days", {"days": 30}, 409),
                                 ("other currency", {"currency": 1}, 409),
                                 ("as approved", {}, 200),
                                 ("a second time", {}, 409)):
            with self.subTest(name):
                status, _, _, _ = self.s.signed(key, sid, "POST", "/v1/server/sale", dict(sale, **over))
                self.assertEqual(status, want)
        _, js = self.call("Bob", "POST", "/v1/poll", {"cursor": 0})
        self.assertEqual([e["kind"] for e in js["events"]], ["gift"])
        self.assertEqual(js["events"][0]["data"]["from"], "Ann")
        _, me = self.call("Ann", "GET", "/v1/me")
        self.assertEqual(me["sp"], 4700)

    def test_a_staff_grant_reaches_the_record_game_servers_read(self):
        key = GameServerKey()
        _, js = self.s.admin("POST", "/_stub/server", {"pubkey": key.pub, "name": "Kit"})
        sid, bob = js["id"], str(self.ids["Bob"])

        def record():
            status, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/profile", {"account": self.ids["Bob"]})
            self.assertEqual(status, 200)
            return js["record"]

        for field, text, days in (("grant_weapon", "A020", 0), ("grant_force", "3", 7), ("grant_item", "12", 0)):
            status, _ = self.call("Sam", "POST", "/v1/staff/edit",
                                  {"account": bob, "field": field, "value": days, "text": text})
            self.assertEqual(status, 200, field)
        held = record()
        self.assertEqual(held["weapons"]["A020"]["exp"], 0, "for good")
        self.assertGreater(held["forces"]["3"], 0, "for 7 days")
        self.assertEqual([r["id"] for r in held["items"]], [12])
        for field, text in (("revoke_weapon", "A020"), ("revoke_force", "3"), ("revoke_item", "12")):
            self.assertEqual(self.call("Sam", "POST", "/v1/staff/edit",
                                       {"account": bob, "field": field, "value": 0, "text": text})[0], 200)
        # The kit too: a server reads it, and the force, from the record.
        kit = {"force": 0, "weapons": ["A001", "A014", "A015", "A016", "", ""]}
        self.assertEqual(self.call("Bob", "POST", "/v1/loadout", kit)[0], 200)
        held = record()
        self.assertEqual(held["loadout"], kit["weapons"])
        self.assertEqual(held["force"], 0)
        self.assertNotIn("A020", held.get("weapons", {}))
        self.assertNotIn("3", held.get("forces", {}))
        self.assertEqual(held.get("items", []), [])

    def test_a_ware_bought_on_a_server_is_held_in_the_record(self):
        # Game servers name a weapon by its code and a force, part or spray by its number as text.
        key = GameServerKey()
        _, js = self.s.admin("POST", "/_stub/server", {"pubkey": key.pub, "name": "Shop"})
        sid = js["id"]
        for ware, item in ((0, "A011"), (1, "3"), (2, "1010"), (3, "3")):
            ask = {"days": 7, "kind": "ware", "ware": ware, "item": item, "server": sid, "amount": 100, "currency": 0}
            status, js = self.call("Ann", "POST", "/v1/approval", ask)
            self.assertEqual(status, 200, item)
            sale = dict(ask, account=self.ids["Ann"], approval=js["approval"])
            del sale["server"]
            status, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/sale", sale)
            self.assertEqual(status, 200, item)
        record = js["me"]["record"]
        self.assertIn("A011", record["weapons"])
        self.assertIn("3", record["forces"])
        self.assertEqual([r["id"] for r in record["items"]], [1010])
        self.assertEqual([r["id"] for r in record["sprays"]], [3])
        # Carried, it reaches the game server with the record.
        self.call("Ann", "POST", "/v1/spray", {"id": 3})
        status, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/profile", {"account": self.ids["Ann"]})
        self.assertEqual((status, js["record"]["spray"]), (200, 3))

    def test_privacy_and_whispers_by_presence(self):
        with self.s.stub.lock:
            self.s.stub.state["presence"][str(self.ids["Bob"])] = {
                "where": "Home, lobby", "channel": 1, "room": 0, "joinable": False, "server": self.sid}
        self.call("Ann", "POST", "/v1/friends", {"op": "add", "code_name": "Bob"})
        self.call("Bob", "POST", "/v1/friends", {"op": "accept", "code_name": "Ann"})
        # Online: the whisper is a poll event, not mail.
        status, js = self.call("Ann", "POST", "/v1/whisper", {"to": "Bob", "text": "psst"})
        self.assertEqual((status, js), (200, {"ok": True, "to": "Bob"}))
        _, js = self.call("Bob", "POST", "/v1/poll", {"cursor": 0})
        self.assertIn("whisper", [e["kind"] for e in js["events"]])
        # Who sees Bob: everything, only that he is on, nothing; the reply carries "me".
        for presence, online, where in ((0, True, "Home, lobby"), (1, True, "Online"), (2, False, "")):
            status, js = self.call("Bob", "POST", "/v1/social/settings",
                                   {"presence": presence, "messages_from": 0})
            self.assertEqual((status, js["me"]["presence"]), (200, presence))
            _, js = self.call("Ann", "GET", "/v1/friends")
            bob = js["entries"][0]
            self.assertEqual((bob["online"], bob["where"]), (online, where), presence)
            if presence:
                self.assertEqual((bob["server"], bob["room"]), (0, 0))
        # Friends only: a friend still gets through, anyone else not.
        self.call("Bob", "POST", "/v1/social/settings", {"presence": 0, "messages_from": 2})
        self.assertTrue(self.call("Ann", "POST", "/v1/whisper", {"to": "Bob", "text": "hi"})[1]["ok"])
        status, js = self.call("Sam", "POST", "/v1/whisper", {"to": "Bob", "text": "hi"})
        self.assertEqual((status, js["ok"]), (200, False))

    def test_events_by_cause(self):
        table = [
            ("POST", "/_stub/event", {"account": self.ids["Bob"], "kind": "notice",
                                      "data": {"kind": 1, "text": "hello"}}),
        ]
        for method, path, body in table:
            status, _ = self.s.admin(method, path, body)
            self.assertEqual(status, 200)
        status, js = self.call("Bob", "POST", "/v1/poll", {"cursor": 0, "first": True})
        self.assertEqual([e["kind"] for e in js["events"]], ["notice"])
        status, js2 = self.call("Bob", "POST", "/v1/poll", {"cursor": js["cursor"]})
        self.assertEqual(js2["events"], [])
        # Nobody else hears it.
        status, js = self.call("Ann", "POST", "/v1/poll", {"cursor": 0})
        self.assertEqual(js["events"], [])
        status, _ = self.s.admin("POST", "/_stub/event", {"account": 999, "kind": "x"})
        self.assertEqual(status, 400)

    def test_mail_held_for_an_account_still_to_come(self):
        # Ann is there: the system mail is in her inbox at once.
        status, js = self.s.admin("POST", "/_stub/mail", {"username": "ann", "text": "Welcome back.",
                                                         "system": True})
        self.assertEqual((status, js["delivered"]), (200, True))
        _, box = self.call("Ann", "GET", "/v1/mail")
        self.assertEqual([(m["from"], m["system"]) for m in box["items"]], [("Quorvane", True)])
        # Nobody is called "later" yet: it waits, once, for that account's first look.
        status, js = self.s.admin("POST", "/_stub/mail", {"username": "Later", "text": "Hello.",
                                                         "system": True})
        self.assertEqual((status, js["delivered"]), (200, False))
        _, js = self.s.admin("POST", "/_stub/account", {"username": "later", "password": "password1"})
        self.tokens["Later"] = js["token"]
        status, js = self.call("Later", "POST", "/v1/poll", {"cursor": 0})
        self.assertEqual([e["kind"] for e in js["events"]], ["mail"])
        for _ in range(2):
            _, box = self.call("Later", "GET", "/v1/mail")
            self.assertEqual([(m["text"], m["system"]) for m in box["items"]], [("Hello.", True)])
        for bad in ({"text": "x"}, {"username": "ann"}, {"username": " ", "text": "x"}):
            self.assertEqual(self.s.admin("POST", "/_stub/mail", bad)[0], 400)

    def test_clan_held_for_an_account_still_to_come(self):
        # Ann is there: she leads the clan at once, closed unless asked open.
        status, js = self.s.admin("POST", "/_stub/clan", {"username": "ann", "name": "Night Owls"})
        self.assertEqual((status, js["founded"]), (200, True))
        _, clan = self.call("Ann", "GET", "/v1/clan")
        self.assertEqual((clan["member"], clan["name"], clan["my_rank"], clan["open"]),
                         (True, "Night Owls", 4, False))
        # A taken name or a soldier in a clan founds nothing.
        for body in ({"username": "bob", "name": "night owls"}, {"username": "ann", "name": "Hawks"}):
            self.assertEqual(self.s.admin("POST", "/_stub/clan", body)[1]["founded"], False)
        # Nobody is called "later" yet: the clan waits for the account and is founded once.
        status, js = self.s.admin("POST", "/_stub/clan", {"username": "Later", "name": "Larks",
                                                         "open": True})
        self.assertEqual((status, js["founded"]), (200, False))
        status, js, _, _ = self.s.request("POST", "/v1/account/create",
                                          {"username": "later", "password": "password1"}, {})
        self.assertEqual(status, 200, js)
        self.tokens["Later"] = js["token"]
        for _ in range(2):
            _, clan = self.call("Later", "GET", "/v1/clan")
            self.assertEqual((clan["name"], clan["my_rank"], clan["open"], len(clan["members"])),
                             ("Larks", 4, True, 1))
        for bad in ({"name": "Larks"}, {"username": "ann"}, {"username": " ", "name": "Larks"},
                    {"username": "ann", "name": "x"}):
            self.assertEqual(self.s.admin("POST", "/_stub/clan", bad)[0], 400, bad)
        # A game server reads the clan as an object with the soldier's rank; none is null.
        key = GameServerKey()
        sid = self.s.admin("POST", "/_stub/server", {"pubkey": key.pub, "name": "Home"})[1]["id"]
        _, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/profile", {"account": self.ids["Ann"]})
        self.assertEqual((js["clan"]["name"], js["clan"]["rank"], js["clan"]["mark"]["background"]),
                         ("Night Owls", 4, 1))
        self.assertGreater(js["clan"]["id"], 0)
        _, again, _, _ = self.s.signed(key, sid, "POST", "/v1/server/profile", {"account": self.ids["Ann"]})
        self.assertEqual(again["clan"]["id"], js["clan"]["id"])
        _, js, _, _ = self.s.signed(key, sid, "POST", "/v1/server/profile", {"account": self.ids["Bob"]})
        self.assertIsNone(js["clan"])


if __name__ == "__main__":
    unittest.main()
