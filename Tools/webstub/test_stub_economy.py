"""Self tests of the stand-in's sales: repeated request ids, forced answers after the act, the
ledger, sell-backs worked out from the sales. Run: /usr/bin/python3 -m unittest -v test_stub_economy"""

import tempfile
import unittest

import webstub
from test_webstub import StubCase

REQ = "0123456789abcdef0123456789abcdef"


class RepeatedSales(StubCase):
    def setUp(self):
        super().setUp()
        self.key, self.sid = self.register()
        self.aid, self.auth = self.player(sp=1000)
        self.s.admin("POST", "/_stub/account", {"id": self.aid, "sp": 1000})

    def sale(self, request=REQ, amount=300, days=7, key=None, sid=None):
        sid = sid or self.sid
        _, js = self.s.admin("POST", "/_stub/approval", {
            "account": self.aid, "server": sid, "kind": "custom", "item": "x:p:gun", "amount": amount,
            "currency": 0, "days": days})
        body = {"account": self.aid, "approval": js["approval"], "amount": amount, "currency": 0, "days": days,
                "kind": "custom", "item": "x:p:gun"}
        if request:
            body["request"] = request
        if key:
            self.assertEqual(self.s.signed(key, sid, "POST", "/v1/server/sale", body)[0], 200)
        return body

    def sell(self, amount, request=None, key=None, sid=None):
        body = {"account": self.aid, "item": "x:p:gun", "amount": amount}
        if request:
            body["request"] = request
        return self.s.signed(key or self.key, sid or self.sid, "POST", "/v1/server/sellback", body)

    def state(self):
        return self.s.admin("GET", "/_stub/state")[1]["accounts"][str(self.aid)]

    def test_a_repeated_request_gets_its_first_answer_and_one_charge(self):
        body = self.sale()
        first = self.s.signed(self.key, self.sid, "POST", "/v1/server/sale", body)
        again = self.s.signed(self.key, self.sid, "POST", "/v1/server/sale", body)
        self.assertEqual((first[0], again[0]), (200, 200))
        self.assertEqual(first[1], again[1])
        acc = self.state()
        self.assertEqual(acc["sp"], 700)
        self.assertEqual([(e["amount"], e["request"]) for e in acc["ledger"]], [(-300, REQ)])

    def test_a_refusal_is_repeated_too_and_charges_nothing(self):
        body = self.sale(amount=5000)
        for _ in range(2):
            status, js, _, _ = self.s.signed(self.key, self.sid, "POST", "/v1/server/sale", body)
            self.assertEqual((status, js["error"]), (409, "Not enough SP."))
        self.assertEqual(self.state().get("ledger", []), [])

    def test_forced_after_acts_then_answers_the_forced_status(self):
        self.s.admin("POST", "/_stub/force", {"method": "POST", "path": "/v1/server/sale", "status": 503,
                                              "after": True})
        body = self.sale()
        self.assertEqual(self.s.signed(self.key, self.sid, "POST", "/v1/server/sale", body)[0], 503)
        self.assertEqual(self.state()["sp"], 700)
        status, js, _, _ = self.s.signed(self.key, self.sid, "POST", "/v1/server/sale", body)
        self.assertEqual(status, 200)
        self.assertIn("me", js)
        self.assertEqual(len(self.state()["ledger"]), 1)

    def test_forced_before_does_not_act(self):
        self.s.admin("POST", "/_stub/force", {"method": "POST", "path": "/v1/server/sale", "status": 503})
        body = self.sale()
        self.assertEqual(self.s.signed(self.key, self.sid, "POST", "/v1/server/sale", body)[0], 503)
        self.assertEqual(self.state()["sp"], 1000)
        self.assertEqual(self.s.signed(self.key, self.sid, "POST", "/v1/server/sale", body)[0], 200)
        self.assertEqual(self.state()["sp"], 700)

    def test_sellback_pays_once_per_request(self):
        self.sale(request=None, amount=300, days=0, key=self.key)
        for _ in range(3):
            status, js, _, _ = self.sell(90, REQ)
            self.assertEqual((status, js["paid"]), (200, 90))
        acc = self.state()
        self.assertEqual(acc["sp"], 790)
        self.assertEqual([e["amount"] for e in acc["ledger"]], [-300, 90])

    def test_requests_without_an_id_or_from_another_server_are_their_own(self):
        other_key, other = self.register()
        for _ in range(2):
            self.sale(request=None, amount=100, days=0, key=self.key)
        self.sale(request=None, amount=100, days=0, key=other_key, sid=other)
        self.sell(30, REQ)
        self.sell(30, REQ, other_key, other)
        self.sell(30)
        self.assertEqual(self.sell(30)[1]["code"], "not_sold")  # both sales of this server sold back
        self.assertEqual(self.state()["sp"], 790)

    def test_a_sellback_pays_the_share_of_a_sale_for_good_and_nothing_else(self):
        # A week's rental for 1 SP beside a for-good price of 10,000,000: nothing to sell back.
        self.s.admin("POST", "/_stub/account", {"id": self.aid, "sp": 10000000})
        self.sale(request=None, amount=1, days=7, key=self.key)
        status, js, _, _ = self.sell(3000000)
        self.assertEqual((status, js["code"]), (409, "not_sold"))
        self.assertEqual(js["error"], "Only what you bought for good on this server can be sold back.")
        # Bought for good at 5,000: 1,500 back, asked for exactly; more or less is refused.
        self.sale(request=None, amount=5000, days=0, key=self.key)
        for wrong in (1501, 1499, 3000000):
            status, js, _, _ = self.sell(wrong)
            self.assertEqual((status, js["code"]), (409, "bad_amount"), wrong)
        self.assertEqual(self.sell(1500)[1]["paid"], 1500)
        self.assertEqual(self.sell(1500)[1]["code"], "not_sold")  # one sale, one sell-back
        self.assertEqual(self.state()["sp"], 10000000 - 1 - 5000 + 1500)

    def test_a_server_tells_a_player_who_is_not_on_it_by_system_mail(self):
        text = "Your purchase that waited for Quorvane went through: Bought Gun for good."
        status, _, _, _ = self.s.signed(self.key, self.sid, "POST", "/v1/server/mail",
                                        {"account": self.aid, "text": text})
        self.assertEqual(status, 200)
        _, box, _, _ = self.s.request("GET", "/v1/mail", headers=self.auth)
        self.assertEqual([(m["system"], m["text"]) for m in box["items"]], [(True, "T: " + text)])
        _, poll, _, _ = self.s.request("POST", "/v1/poll", {"cursor": 0}, headers=self.auth)
        self.assertIn({"kind": "mail", "data": {"system": True, "from": "Quorvane"}}, poll["events"])
        for body in ({"account": self.aid}, {"account": 999, "text": "x"}):
            self.assertIn(self.s.signed(self.key, self.sid, "POST", "/v1/server/mail", body)[0], (400, 404))


class FirstAnswersAreKept(unittest.TestCase):
    """A journal resends a sale whatever came between: the first answer outlives thousands of
    other sales and a restart of the stand-in."""

    class Req:
        def __init__(self, server_id, body):
            self.server_id, self.body, self.query, self.account = server_id, body, {}, None

    def test_a_resend_after_many_other_sales_and_a_restart_gets_its_first_answer(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        opts = dict(state=tmp.name, quiet=True, clock=lambda: 1_800_000_000)
        stub = webstub.Stub(webstub.Options(**opts))
        acc = stub.create_account("ann", "password1")
        acc["sp"] = 10 ** 9
        sid = stub.make_server()["id"]
        route = webstub.ROUTES[("POST", "/v1/server/sale")][1]

        def sale(i):
            ap = webstub.a_approval(stub, self.Req(0, {"account": acc["id"], "server": sid, "kind": "ware",
                                                       "item": "w:1", "amount": 10}))["approval"]
            body = {"account": acc["id"], "approval": ap, "amount": 10, "currency": 0, "days": 0,
                    "kind": "ware", "ware": 0, "item": "w:1", "request": "%032x" % i}
            return body, route(stub, self.Req(sid, body))

        first_body, first = sale(0)
        for i in range(1, 5001):
            sale(i)
        stub.save()
        again = webstub.Stub(webstub.Options(**opts))
        resent = route(again, self.Req(sid, first_body))
        self.assertEqual({k: v for k, v in resent.items() if k != "me"},
                         {k: v for k, v in first.items() if k != "me"})
        self.assertEqual(resent["me"]["id"], acc["id"])
        self.assertEqual(again.account(acc["id"])["sp"], 10 ** 9 - 5001 * 10)


if __name__ == "__main__":
    unittest.main()
