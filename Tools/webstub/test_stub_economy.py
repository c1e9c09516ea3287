"""Self tests of the stand-in's sales: repeated request ids, forced answers after the act, the
ledger. Run: /usr/bin/python3 -m unittest -v test_stub_economy"""

import unittest

from test_webstub import StubCase

REQ = "0123456789abcdef0123456789abcdef"


class RepeatedSales(StubCase):
    def setUp(self):
        super().setUp()
        self.key, self.sid = self.register()
        self.aid, _ = self.player(sp=1000)
        self.s.admin("POST", "/_stub/account", {"id": self.aid, "sp": 1000})

    def sale(self, request=REQ, amount=300):
        _, js = self.s.admin("POST", "/_stub/approval", {
            "account": self.aid, "server": self.sid, "kind": "custom", "item": "x:p:gun", "amount": amount})
        body = {"account": self.aid, "approval": js["approval"], "amount": amount, "currency": 0, "days": 7,
                "kind": "custom", "item": "x:p:gun"}
        if request:
            body["request"] = request
        return body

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
        body = {"account": self.aid, "item": "x:p:gun", "amount": 90, "request": REQ}
        for _ in range(3):
            status, js, _, _ = self.s.signed(self.key, self.sid, "POST", "/v1/server/sellback", body)
            self.assertEqual((status, js["paid"]), (200, 90))
        acc = self.state()
        self.assertEqual(acc["sp"], 1090)
        self.assertEqual([e["amount"] for e in acc["ledger"]], [90])

    def test_requests_without_an_id_or_from_another_server_are_their_own(self):
        other_key, other = self.register()
        body = {"account": self.aid, "item": "x:p:gun", "amount": 10, "request": REQ}
        self.s.signed(self.key, self.sid, "POST", "/v1/server/sellback", body)
        self.s.signed(other_key, other, "POST", "/v1/server/sellback", body)
        plain = dict(body)
        del plain["request"]
        self.s.signed(self.key, self.sid, "POST", "/v1/server/sellback", plain)
        self.s.signed(self.key, self.sid, "POST", "/v1/server/sellback", plain)
        self.assertEqual(self.state()["sp"], 1040)


if __name__ == "__main__":
    unittest.main()
