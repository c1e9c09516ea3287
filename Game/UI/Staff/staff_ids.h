#pragma once
// The staff panel's widget ids, all in one list: two widgets drawn in one frame must not share
// one (the second would lose its clicks). A "First" id is the first of a run the code adds an
// index to; the tab's editors keep their pages' ids apart by thousands.
namespace lkv {

enum StaffId : int {
    // The panel's tab buttons, one per tab.
    kStaffTabFirst = 9590,

    // Reports.
    kReportsOpenOnly = 9601,
    kReportsRefresh = 9602,
    kReportsList = 9603,
    kReportLookUp = 9610,
    kReportWatch = 9611,
    kReportActioned = 9612,
    kReportDismiss = 9613,

    // Accounts.
    kAccountResetPassword = 9617,
    kAccountEveryServer = 9618,
    kAccountThisServer = 9619,
    kAccountSearch = 9620,
    kAccountFind = 9621,
    kAccountReason = 9622,
    kAccountKick = 9623,
    kAccountMuteLength = 9624,
    kAccountMute = 9625,
    kAccountUnmute = 9626,
    kAccountBanLength = 9627,
    kAccountBan = 9628,
    kAccountUnban = 9629,
    kAccountRoleFirst = 9630,  // one radio per role, three
    kAccountSetRole = 9633,    // "Set role" or, on one server, "Set": never both
    kAccountEditKind = 9634,
    kAccountEditText = 9635,
    kAccountApply = 9636,
    kAccountOffGlobalChat = 9637,
    kAccountBackOnGlobalChat = 9638,
    kAccountResetNote = 9639,

    // Recordings.
    kRecordingsRefresh = 9640,
    kRecordingsList = 9641,
    kRecordingsWatch = 9642,

    // Events.
    kEventList = 10000,
    kEventTemplate = 10001,
    kEventNew = 10002,
    kEventCopy = 10003,
    kEventDelete = 10004,
    kEventTheme = 10103,
    kEventRepeat = 10104,
    kEventStart = 10105,
    kEventEnd = 10106,
    kEventEnabled = 10112,
    kEventQuestFirst = 10120,  // six ids a quest
    kEventAddQuest = 10160,

    // Rewards: its pages, the boxes, and each page's one adding button ("Add a prize", "Add a
    // step" or "Add a quest": one page shows at a time).
    kRewardsPageFirst = 10200,
    kRewardsBoxes = 10300,
    kRewardsRowFirst = 10320,  // a prize, step or quest row: eight ids or four a row
    kRewardsAdd = 10500,
    kRewardsPrevious = 10501,
    kRewardsNext = 10502,
    kRewardsSave = 10990,
    kRewardsUndo = 10991,

    // Shop.
    kShopPageFirst = 12000,
    kShopCategoryFirst = 12100,
    kShopSearch = 12105,
    kShopWares = 12106,
    kShopOnSale = 12110,
    kShopGiftable = 12111,
    kShopOfferFirst = 12120,  // four ids an offer
    kShopAddOffer = 12140,
    kShopRentable = 12141,
    kShopForGoodOnly = 12142,
    kShopAsTheGameHad = 12143,  // in one of two places, by the ware's kind
    kShopHouseLine = 12501,
    kShopSave = 12990,
    kShopUndo = 12991,

    // Capsules and bags.
    kCapsuleList = 12300,
    kCapsuleNew = 12301,
    kCapsuleDelete = 12302,
    kCapsuleListed = 12311,
    kCapsulePrizeKind = 12398,
    kCapsuleAddPrize = 12399,
    kCapsulePrizeFirst = 12400,  // eight ids a prize

    // Channels.
    kChannelList = 13000,
    kChannelNew = 13001,
    kChannelUp = 13002,
    kChannelDown = 13003,
    kChannelDelete = 13004,
    kChannelMotd = 13005,
    kChannelMotdSave = 13006,
    kChannelMotdUndo = 13007,
    kChannelName = 13010,
    kChannelKind = 13011,
    kChannelLowestRank = 13012,
    kChannelHighestRank = 13013,
    kChannelLowestKd = 13014,
    kChannelCapacity = 13015,
    kChannelHidden = 13016,
    kChannelModeFirst = 13020,  // one per game mode
    kChannelMaps = 13040,
    kChannelSave = 13041,
    kChannelRevert = 13042,

    // Servers.
    kServersRefresh = 13100,
    kServersList = 13101,
    kServerReason = 13102,
    kServerTier = 13103,
    kServerSetTier = 13104,
    kServerBroadcast = 13105,
    kServerTakeOff = 13106,
    kServerKeepOpen = 13107,
    kServerCloseAfter = 13108,
    kServerKey = 13109,  // "Restore its key" or "Revoke its key", by the server's state
    kServerClose = 13110,

    // Games.
    kGamesModeFirst = 13500,  // one per game mode
    kGamesAllModesOn = 13520,
    kGamesMapSearch = 13521,
    kGamesAllMapsOn = 13522,
    kGamesMaps = 13523,
    kGamesSave = 13524,
    kGamesRevert = 13525,
};

}  // namespace lkv
