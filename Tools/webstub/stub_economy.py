"""The stand-in's side of a game server's sales: a repeated request id gets its first answer.

A game server ends each sale, gift, capsule turn and sell-back body with "request" (32 lower-hex
digits) and resends the same body when it got no answer. The first answer to a (server, request)
pair is kept, with the state, and given again to every repeat, so the account is charged or paid
once. Each account keeps a ledger of its charges and payments, shown by /_stub/state.

A server resends a sale for as long as its journal keeps it, which has no end: so every first
answer is kept. Each is kept small: the account's profile ("me") is not stored but made afresh
for a repeat, which a server takes as the account's newest state.
"""

import re

REQUEST = re.compile(r"[0-9a-f]{32}")


def _kept(stub):
    return stub.state.setdefault("server_requests", {})


def _remember(stub, key, status, body):
    body = dict(body)
    me = body.pop("me", None) is not None
    _kept(stub)[key] = {"status": status, "body": body, "me": me}


def _first_answer(ws, stub, req, first):
    body = dict(first["body"])
    if first.get("me"):
        acc = stub.account(req.body.get("account"))
        if acc:
            body["me"] = ws.profile_object(acc)
    return body


def _ledger(ws, stub, req, kind, amount, currency):
    acc = stub.account(req.body.get("account"))
    if not acc:
        return
    acc.setdefault("ledger", []).append({
        "request": req.body.get("request"), "server": req.server_id, "kind": kind,
        "item": req.body.get("item"), "amount": amount, "currency": currency, "at": stub.now()})


def _once(ws, inner, what):
    def handler(stub, req):
        request = req.body.get("request")
        key = None
        if isinstance(request, str) and REQUEST.fullmatch(request):
            key = "%d:%s" % (req.server_id, request)
            first = _kept(stub).get(key)
            if first is not None:
                if first["status"] == 200:
                    return _first_answer(ws, stub, req, first)
                raise ws.Refusal(first["status"], first["body"].get("error", ""),
                                 first["body"].get("code", ""))
        try:
            out = inner(stub, req)
        except ws.Refusal as r:
            if key:
                _remember(stub, key, r.status, {"error": r.error, "code": r.code})
            raise
        if what == "sale":
            currency = ws.as_int(req.body.get("currency"))
            _ledger(ws, stub, req, req.body.get("kind"), -ws.as_int(req.body.get("amount")), currency)
        else:
            _ledger(ws, stub, req, "sellback", ws.as_int(out.get("paid")), 0)
        if key:
            _remember(stub, key, 200, out)
        return out
    return handler


def install(ws):
    """Wraps the sale and sell-back routes of the stub module `ws`."""
    for path, what in (("/v1/server/sale", "sale"), ("/v1/server/sellback", "sellback")):
        who, inner = ws.ROUTES[("POST", path)]
        ws.ROUTES[("POST", path)] = (who, _once(ws, inner, what))
