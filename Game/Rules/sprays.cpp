/*
 * Holds the fixed tables of sprays and boxes and looks rows up in them. Sprays are found by a
 * number that starts at 1, boxes by a row index that starts at 0 or by their text id. The lookups
 * hand out pointers and references into constant tables, so callers own nothing and need not copy.
 */
#include "Game/Rules/sprays.h"

namespace lkv {

namespace {

// Placeholder rows: codes, names and picture names are ours; one spray has no lobby icon.
const SprayInfo kSprays[kSprayCount] = {
    {1, "S001", "Skull", "spray_01.tga", "spray_01_lb.bmp"},
    {2, "S002", "Thumbs Up", "spray_02.tga", "spray_02_lb.bmp"},
    {3, "S003", "Target", "spray_03.tga", "spray_03_lb.bmp"},
    {4, "S004", "Heart", "spray_04.tga", "spray_04_lb.bmp"},
    {5, "S005", "Star", "spray_05.tga", "spray_05_lb.bmp"},
    {6, "S006", "Crown", "spray_06.tga", "spray_06_lb.bmp"},
    {7, "S007", "Lightning", "spray_07.tga", "spray_07_lb.bmp"},
    {8, "S008", "Wings", "spray_08.tga", "spray_08_lb.bmp"},
    {9, "S009", "Peace", "spray_09.tga", "spray_09_lb.bmp"},
    {10, "S010", "Smile", "spray_10.tga", "spray_10_lb.bmp"},
    {11, "S011", "Fire", "spray_11.tga", "spray_11_lb.bmp"},
    {12, "S012", "Eagle", "spray_12.tga", "spray_12_lb.bmp"},
    {13, "S013", "Wolf", "spray_13.tga", "spray_13_lb.bmp"},
    {14, "S014", "Anchor", "spray_14.tga", "spray_14_lb.bmp"},
    {15, "S015", "Clover", "spray_15.tga", "spray_15_lb.bmp"},
    {16, "S016", "Question Mark", "spray_16.tga", ""},
};

// "duffle_a" to "duffle_d" and "gift" are the ids the game names; the rest are placeholders.
const BoxInfo kBoxes[kBoxCount] = {
    {"duffle_a", "Duffle Bag A", "dufflebag_a_lb.bmp", "A bag of supplies from the front."},
    {"duffle_b", "Duffle Bag B", "dufflebag_b_lb.bmp", "A heavier bag of supplies."},
    {"duffle_c", "Duffle Bag C", "dufflebag_c_lb.bmp", "A bag packed for veterans."},
    {"duffle_d", "Duffle Bag D", "dufflebag_d_lb.bmp", "The best bag the quartermaster has."},
    {"gift", "Gift Box", "giftbox_lb.bmp", "A present from Quorvane."},
    {"supply", "Supply Crate", "supplycrate_lb.bmp", "A crate dropped after a match."},
    {"event", "Event Box", "eventbox_lb.bmp", "A box that only events hand out."},
    {"weekly", "Weekly Box", "weeklybox_lb.bmp", "A reward for signing in all week."},
    {"quest", "Quest Box", "questbox_lb.bmp", "A reward for finishing the day's quests."},
    {"clan", "Clan Box", "clanbox_lb.bmp", "A reward for a clan's victories."},
};

}  // namespace

std::span<const SprayInfo> sprays() { return kSprays; }

// The number is turned straight into a row, 1 into row 0 and 16 into row 15, so the rows must stay
// in number order without gaps. 0 and 17 give null.
const SprayInfo* spray_by_number(uint16_t number) {
    return number >= 1 && number <= kSprayCount ? &kSprays[number - 1] : nullptr;
}

// kNoBox (255) also lands on row 0, so a caller that must tell "no box" apart checks for it first.
const BoxInfo& box_info(uint8_t index) { return kBoxes[index < kBoxCount ? index : 0]; }

// Compares exact text: "duffle_c" gives 2. Each row needs an id, since a null one cannot be
// compared.
int box_index(std::string_view id) {
    for (int i = 0; i < kBoxCount; ++i) {
        if (id == kBoxes[i].id) return i;
    }
    return -1;
}

}  // namespace lkv
