#pragma once
// The social windows' widget ids, one list a window: two widgets drawn in one frame must not
// share one (the second would lose its clicks). A "First" id is the first of a run the code adds
// an index to; two names on one id are widgets of which only one is ever drawn.
namespace lkv {

// The clans window: the clan page for a member, else the join and found tabs.
enum ClanId : int {
    kFoundPieceFirst = 100,  // one radio per emblem piece
    kFoundSurprise = 110,
    kFoundOwnEmblem = 111,
    kFoundGameEmblem = 112,
    kFoundName = 120,
    kFoundNotice = 121,
    kFoundConfirm = 130,
    kFoundCancel = 131,
    kFoundPieceTilesFirst = 200,  // one tile grid per emblem piece
    kClanTabFirst = 600,          // a member's four tabs
    kClanJoinTab = 600,           // or, for one without a clan, "Join a clan" and "Found a clan"
    kClanFoundTab = 601,
    kClanMembers = 610,
    kClanPromote = 611,
    kClanDemote = 612,
    kClanInviteName = 615,
    kClanAskIn = 616,
    kClanApplicants = 620,
    kClanLog = 630,
    kClanList = 640,
    kClanTakeBack = 641,
    kClanJoin = 642,
    kClanRefresh = 643,
    kClansClose = 644,
    kClanNoticeText = 650,
    kClanNoticeSave = 651,
    kClanNoticeCancel = 652,
    kClanNoticeEdit = 653,
    kClanEmblem = 660,
    kClanOpenClose = 661,
    kClanClose = 672,
    kClanApplicationFirst = 3400,  // Accept and Decline, two ids an application
};

// The clan invitation.
enum ClanInvitationId : int {
    kClanInvitationYes = 400,
    kClanInvitationNo = 401,
};

// The emblem maker.
enum EmblemMakerId : int {
    kEmblemShapesTab = 518,
    kEmblemPicturesTab = 519,
    kEmblemLayers = 521,
    kEmblemRaise = 530,
    kEmblemLower = 531,
    kEmblemCopy = 532,
    kEmblemRemove = 533,
    kEmblemOutline = 545,
    kEmblemMirrored = 546,
    kEmblemColourText = 549,
    kEmblemSwatchFirst = 550,
    kEmblemStartOver = 580,
    kEmblemSurprise = 581,
    kEmblemUndo = 582,
    kEmblemRedo = 583,
    kEmblemConfirm = 590,
    kEmblemCancel = 591,
};

// The ID card.
enum IdCardId : int {
    kIdCardTabFirst = 9100,
    kIdCardLine = 9120,
    kIdCardSave = 9121,
    kIdCardWrite = 9122,
    kIdCardClose = 9130,
};

// The room invitation dialogs.
enum RoomInviteId : int {
    kInviteList = 9870,
    kInvitePicked = 9871,
    kInviteName = 9872,
    kInviteTyped = 9873,
    kInviteClose = 9874,
    kInvitationYes = 9880,
    kInvitationNo = 9881,
};

// The friends window, the lobby's friend panel and the privacy steppers.
enum FriendsId : int {
    kFriendsClose = 9939,
    kFriendsTabFirst = 9940,
    kFriendsAddName = 9945,
    kFriendsAdd = 9946,
    kFriendsWhisperTo = 9947,
    kFriendsWhisperText = 9948,
    kFriendsSend = 9949,
    kPanelList = 9950,
    kPanelFirst = 9951,  // "Accept" for a request, else "Whisper"
    kPanelSecond = 9952,  // "Decline" for a request, else the room button
    kPanelOpen = 9953,
    kFriendsList = 9960,
    kFriendsWhisper = 9961,
    kFriendsRoom = 9962,
    kFriendsAskIntoClan = 9963,
    kFriendsRemove = 9964,
    kFriendsBlock = 9965,
    kFriendsIncoming = 9970,
    kFriendsOutgoing = 9990,
    kFriendsCancelFirst = 9991,  // one per request sent
    kFriendsBlocked = 10010,
    kFriendsUnblockFirst = 10011,  // one per blocked name
    kMailReply = 10031,
    kMailDelete = 10032,
    kMailMarkAllRead = 10033,
    kMailDeleteRead = 10034,
    kPrivacyPresence = 13300,  // stacked or side by side: one layout a frame
    kPrivacyMessages = 13301,
    kMailSave = 13310,  // "Save" or, for a saved message, "Unsave"
};

}  // namespace lkv
