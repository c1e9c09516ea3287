#pragma once
// The lobby pages' widget ids, one list a page: two widgets drawn in one frame must not share one
// (the second would lose its clicks). Small numbers are the page files' control IDs; a "First"
// id is the first of a run the code adds an index to.
namespace lkv {

// The page frame every lobby page draws: the menu bar, its marquee and its own buttons.
enum FrameId : int {
    kFrameClans = 4,
    kFrameMenuTabs = 500,
    kFrameMarquee = 501,
    kFrameHowToPlay = 502,
    kFrameRewards = 9001,
    kFrameStaff = 9002,
    kFrameFriends = 9003,
};

enum ServerListId : int {
    kServersList = 101,
    kServersFilterTabs = 106,
    kServersFilterFirst = 107,
    kServersJoin = 114,
    kServersRefresh = 115,
    kServersNews = 501,
    kServersExit = 65535,
    kServersOptions = 9001,
    kServersRecent = 9002,
    kServersSignInOut = 9003,  // "Sign out" or "Sign in"
};

enum ChannelPageId : int {
    kChannelsList = 1,
    kChannelsRefresh = 6,
    kChannelsSearchBox = 9,
    kChannelsSearch = 10,
    kChannelsEnter = 11,
    kChannelsBack = 16,
    kChannelsExit = 65535,
};

enum LobbyPageId : int {
    kLobbyRooms = 2,
    kLobbyTabs = 11,
    kLobbySoldiers = 14,
    kLobbyEnterRoom = 19,
    kLobbyMakeRoom = 20,
    kLobbyRoomSearchBox = 21,
    kLobbyRoomSearch = 22,
    kLobbyBack = 24,
    kLobbyQuickJoin = 28,
    kLobbyInvitesToggle = 40,
    kLobbyMusicToggle = 41,
    kLobbyRoomMap = 42,
    kLobbyRoomMode = 44,
    kLobbyRoomPlayers = 45,
    kLobbyRoomMapTitle = 46,
    kLobbyRoomState = 47,
    kLobbyKdAll = 54,
    kLobbyKdLeft = 57,
    kLobbyKdRight = 58,
};

enum RoomPageId : int {
    kRoomLeave = 2,
    kRoomInvite = 16,
    kRoomMain = 26,
    kRoomMission = 27,
    kRoomMapPicture = 40,
    kRoomMapBar = 41,
    kRoomForceBar = 42,
    kRoomTypeBar = 43,
    kRoomKick = 44,
    kRoomModeBar = 45,
    kRoomTargetBar = 46,
    kRoomMinutesBar = 47,
    kRoomThirdPersonBar = 48,
    kRoomRankIcon = 52,
    kRoomCharge = 60,
    kRoomWearFirst = 61,   // one bar per worn part
    kRoomTradeFirst = 63,  // one button per worn part
    kRoomTitle = 65,
    kRoomRecord = 66,
    kRoomInventory = 69,
    kRoomMapTitle = 70,
    kRoomFreeJoinBar = 75,
    kRoomTimeOfDay = 9001,  // a stepper: not one kind with the frame's Rewards button
    kRoomIdCard = 9930,
};

enum NewRoomId : int {
    kNewRoomMap = 1,
    kNewRoomMapList = 2,
    kNewRoomTitle = 3,
    kNewRoomPassword = 4,
    kNewRoomDayFirst = 9,  // "Day" and "Night"
    kNewRoomThirdPerson = 20,
    kNewRoomJoinInProgress = 21,
    kNewRoomObserverSeats = 22,
    kNewRoomBalanceTeams = 23,
    kNewRoomMake = 30,
    kNewRoomCancel = 31,
    kNewRoomLocked = 40,
};

// The chat box's Global switch, in the lobby and in a room.
enum ChatBoxId : int {
    kChatGlobalLobby = 9905,
    kChatGlobalRoom = 9906,
};

enum CreditsId : int {
    kCreditsClose = 9520,
};

}  // namespace lkv
