/*
 * Turns an XP total into a rank and a rank into its threshold and names, all from one constant
 * table indexed by rank. The lookup by XP is a binary search, so it depends on the thresholds
 * rising strictly from 0. The lookups by rank clamp their index first and therefore accept any
 * int. Nothing here changes at run time, and the names returned are string literals that callers
 * need not free.
 */
#include "Game/Rules/ranks.h"

#include <algorithm>
#include <iterator>

namespace lkv {

namespace {

// One row of the table; min_xp is the total XP at which the rank begins, that total included. The
// table must have exactly rank_count rows: missing ones would be filled with null names and a
// threshold of 0, which breaks both the names and the search.
struct Rank {
    const char* name;
    const char* short_name;
    uint32_t min_xp;
};

// Placeholder table apart from rank 0 "Private" and rank 15 "Master Sergeant"; thresholds rise
// strictly from 0.
const Rank kRanks[rank_count] = {
    {"Private", "Pvt", 0},
    {"Private First Class", "PFC", 1000},
    {"Lance Corporal", "LCpl", 2500},
    {"Corporal", "Cpl1", 4500},
    {"Corporal II", "Cpl2", 7000},
    {"Corporal III", "Cpl3", 10000},
    {"Sergeant", "Sgt1", 13500},
    {"Sergeant II", "Sgt2", 17500},
    {"Sergeant III", "Sgt3", 22000},
    {"Staff Sergeant", "SSgt1", 27000},
    {"Staff Sergeant II", "SSgt2", 32500},
    {"Staff Sergeant III", "SSgt3", 38500},
    {"Sergeant First Class", "SFC1", 45000},
    {"Sergeant First Class II", "SFC2", 52000},
    {"Sergeant First Class III", "SFC3", 59500},
    {"Master Sergeant", "MSgt1", 67500},
    {"Master Sergeant II", "MSgt2", 76000},
    {"Master Sergeant III", "MSgt3", 85000},
    {"First Sergeant", "1Sgt1", 94500},
    {"First Sergeant II", "1Sgt2", 104500},
    {"First Sergeant III", "1Sgt3", 115000},
    {"Sergeant Major", "SgtMaj1", 126000},
    {"Sergeant Major II", "SgtMaj2", 137500},
    {"Sergeant Major III", "SgtMaj3", 149500},
    {"Warrant Officer", "WO1", 162000},
    {"Warrant Officer II", "WO2", 175000},
    {"Warrant Officer III", "WO3", 188500},
    {"Chief Warrant Officer", "CWO1", 202500},
    {"Chief Warrant Officer II", "CWO2", 217000},
    {"Chief Warrant Officer III", "CWO3", 232000},
    {"Second Lieutenant", "2Lt1", 247500},
    {"Second Lieutenant II", "2Lt2", 263500},
    {"Second Lieutenant III", "2Lt3", 280000},
    {"Second Lieutenant IV", "2Lt4", 297000},
    {"First Lieutenant", "1Lt1", 314500},
    {"First Lieutenant II", "1Lt2", 332500},
    {"First Lieutenant III", "1Lt3", 351000},
    {"First Lieutenant IV", "1Lt4", 370000},
    {"Captain", "Capt1", 389500},
    {"Captain II", "Capt2", 409500},
    {"Captain III", "Capt3", 430000},
    {"Captain IV", "Capt4", 451000},
    {"Major", "Maj1", 472500},
    {"Major II", "Maj2", 494500},
    {"Major III", "Maj3", 517000},
    {"Major IV", "Maj4", 540000},
    {"Lieutenant Colonel", "LtCol1", 563500},
    {"Lieutenant Colonel II", "LtCol2", 587500},
    {"Lieutenant Colonel III", "LtCol3", 612000},
    {"Lieutenant Colonel IV", "LtCol4", 637000},
    {"Colonel", "Col1", 662500},
    {"Colonel II", "Col2", 688500},
    {"Colonel III", "Col3", 715000},
    {"Colonel IV", "Col4", 742000},
    {"Brigadier General", "BGen1", 769500},
    {"Brigadier General II", "BGen2", 797500},
    {"Brigadier General III", "BGen3", 826000},
    {"Brigadier General IV", "BGen4", 855000},
    {"Major General", "MajGen1", 884500},
    {"Major General II", "MajGen2", 914500},
    {"Major General III", "MajGen3", 945000},
    {"Major General IV", "MajGen4", 976000},
    {"Lieutenant General", "LtGen1", 1007500},
    {"Lieutenant General II", "LtGen2", 1039500},
    {"Lieutenant General III", "LtGen3", 1072000},
    {"Lieutenant General IV", "LtGen4", 1105000},
    {"General", "Gen1", 1138500},
    {"General II", "Gen2", 1172500},
    {"General III", "Gen3", 1207000},
    {"General IV", "Gen4", 1242000},
    {"General of the Army", "GA1", 1277500},
    {"General of the Army II", "GA2", 1313500},
    {"General of the Army III", "GA3", 1350000},
    {"General of the Army IV", "GA4", 1387000},
    {"Marshal", "Mshl", 1424500},
};

// Negative ranks become 0 and ranks past the end become 74, so the result can index the table
// without a further check.
int clamp_rank(int rank) { return std::clamp(rank, 0, rank_count - 1); }

}  // namespace

// With 2500 XP the first threshold above it is 4500 at index 3, so the rank is 2; with 2499 it is
// 2500 at index 2, so the rank is 1. The strict comparison makes a threshold count as reached when
// the XP equals it.
uint8_t rank_of_xp(uint32_t xp) {
    // The last rank whose threshold the XP has reached.
    const Rank* end = std::upper_bound(std::begin(kRanks), std::end(kRanks), xp,
                                       [](uint32_t v, const Rank& r) { return v < r.min_xp; });
    // The subtraction cannot go below 0, because the threshold of rank 0 is 0 and no unsigned XP
    // lies under it. Above the last threshold the search returns the end of the table, and 75 - 1
    // gives 74.
    return static_cast<uint8_t>(end - std::begin(kRanks) - 1);
}

uint32_t rank_min_xp(int rank) { return kRanks[clamp_rank(rank)].min_xp; }
const char* rank_name(int rank) { return kRanks[clamp_rank(rank)].name; }
const char* rank_short_name(int rank) { return kRanks[clamp_rank(rank)].short_name; }

}  // namespace lkv
