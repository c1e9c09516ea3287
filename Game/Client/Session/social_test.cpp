
namespace lkv {
namespace {

TEST(GlobalStaff, CallsSendTheirWordsAndFieldsInOrder) {
    const std::string part_code = parts()[0].code;
    const std::string force_name = forces()[0].name;
    const std::string weapon_model = weapons()[1].model;
    struct Case {
        std::function<void(Session&)> call;
        std::string want;
    };
    const Case cases[] = {
        {[](Session& s) { s.global_staff_find("Bo"); }, R"(POST /v1/staff/find {"q":"Bo"})"},
        {[](Session& s) { s.global_staff_action("12", proto::StaffOp::Ban, 2592000, "cheat", 0); },
         R"(POST /v1/staff/action {"account":"12","op":"ban","seconds":2592000,"reason":"cheat","role":0})"},
        {[](Session& s) { s.global_staff_action("12", proto::StaffOp::GlobalChatMute, 60, "", 0); },
         R"(POST /v1/staff/action {"account":"12","op":"mute","seconds":60,"reason":"","role":0})"},
        {[&](Session& s) { s.global_staff_edit("12", proto::FieldGrantItem, 7, eng::to_lower(part_code)); },
         R"(POST /v1/staff/edit {"account":"12","field":"grant_item","value":7,"text":")" +
             std::to_string(parts()[0].number) + "\"}"},
        {[&](Session& s) { s.global_staff_edit("12", proto::FieldGrantForce, 0, force_name); },
         R"(POST /v1/staff/edit {"account":"12","field":"grant_force","value":0,"text":")" +
             std::to_string(forces()[0].number) + "\"}"},
        {[&](Session& s) { s.global_staff_edit("12", proto::FieldGrantWeapon, 0, weapon_model); },
         R"(POST /v1/staff/edit {"account":"12","field":"grant_weapon","value":0,"text":")" +
             weapons()[1].code + "\"}"},
        {[](Session& s) { s.global_staff_edit("12", proto::FieldGrantItem, 0, "no such thing"); },
         R"(POST /v1/staff/edit {"account":"12","field":"grant_item","value":0,"text":"no such thing"})"},
        {[](Session& s) { s.global_staff_reset_password("12", "asked the owner"); },
         R"(POST /v1/staff/password {"account":"12","checked":"asked the owner"})"},
        {[](Session& s) { s.global_staff_servers(); }, "GET /v1/staff/servers "},
        {[](Session& s) { s.global_staff_server(5, "tier", "ok", 0); },
         R"(POST /v1/staff/server {"server":5,"op":"tier","reason":"ok","tier":0,"on":false})"},
        {[](Session& s) { s.global_staff_server(5, "keep_open", "", 1); },
         R"(POST /v1/staff/server {"server":5,"op":"keep_open","reason":"","tier":1,"on":true})"},
        {[](Session& s) { s.global_staff_command(5, "broadcast", "Restart soon", 0, 0); },
         R"(POST /v1/staff/server {"server":5,"op":"command","cmd":"broadcast","text":"Restart soon","account":0,"room":0})"},
    };
    for (const Case& c : cases) {
        Signed t;
        c.call(t.s);
        ASSERT_EQ(t.svc.sent.size(), 1u) << c.want;
        EXPECT_EQ(t.sent_line(), c.want);
    }
    Signed none;
    none.s.global_staff_edit("12", proto::AccountField(14), 0, "x");
    EXPECT_TRUE(none.svc.sent.empty());
    EXPECT_TRUE(none.s.staff_results.empty());
}

TEST(GlobalStaff, RepliesFillTheAccountTheServersAndOneRowEach) {
    Signed t;
    t.s.global_staff_find("B");
    t.answer(200, R"({"results":[{"id":1042,"username":"bob","code_name":"Bo","stats":{"kills":3},)"
                  R"("banned_until":-7,"weapons":{"a":1,"b":2}},{"id":2,"username":"bea"},{"id":3,"code_name":"Bz"}]})");
    ASSERT_TRUE(t.s.staff_account);
    EXPECT_EQ(t.s.staff_account->label, "#1042 bob");
    EXPECT_EQ(t.s.staff_account->kills, 3u);
    EXPECT_EQ(t.s.staff_account->banned_until, -1);
    EXPECT_EQ(t.s.staff_account->weapons, 2);
    ASSERT_EQ(t.s.staff_results.size(), 1u);
    EXPECT_EQ(t.s.staff_results[0], (ServiceResult{true, "3 accounts start so: Bo, bea, Bz"}));

    t.s.global_staff_find("Q");
    t.answer(200, R"({"results":[]})");
    EXPECT_FALSE(t.s.staff_account);
    EXPECT_EQ(t.s.staff_results.back(), (ServiceResult{false, "No account by that name."}));

    t.s.global_staff_action("1", proto::StaffOp::Kick, 0, "", 0);
    t.answer(200, R"({"text":"Kicked.","card":{"id":1,"username":"al"}})");
    EXPECT_EQ(t.s.staff_results.back(), (ServiceResult{true, "Kicked."}));
    EXPECT_EQ(t.s.staff_account->label, "#1 al");
    t.s.global_staff_action("1", proto::StaffOp::Kick, 0, "", 0);
    t.answer(403, R"({"error":"That is for Quorvane staff.","code":"forbidden"})");
    EXPECT_EQ(t.s.staff_results.back(), (ServiceResult{false, "That is for Quorvane staff."}));

    t.s.global_staff_server(5, "close", "", 0);
    t.answer(200, "{}");
    EXPECT_EQ(t.s.staff_results.back(), (ServiceResult{true, "Done."}));
    EXPECT_EQ(t.sent_line(), "GET /v1/staff/servers ");
    t.answer(200, R"({"servers":[{"id":5,"address":"10.0.0.1","port":27240,"tier":2,"reachable":0},{"port":9}]})");
    ASSERT_TRUE(t.s.staff_servers);
    ASSERT_EQ(t.s.staff_servers->size(), 2u);
    EXPECT_EQ((*t.s.staff_servers)[0].address, "10.0.0.1:27240");
    EXPECT_TRUE((*t.s.staff_servers)[0].reachable);
    EXPECT_EQ((*t.s.staff_servers)[1].address, ":9");
    EXPECT_FALSE((*t.s.staff_servers)[1].reachable);

    t.s.global_staff_command(5, "unlist", "", 0, 0);
    t.answer(200, "{}");
    EXPECT_EQ(t.s.staff_results.back(), (ServiceResult{true, "Sent."}));

    t.s.global_staff_reset_password("1", "asked");
    t.answer(200, R"({"text":"Password reset.","temporary_password":"Kq7-zz"})");
    EXPECT_EQ(t.s.staff_results.back(), (ServiceResult{true, "Password reset. Temporary password: Kq7-zz", true}));
}

}  // namespace
}  // namespace lkv
