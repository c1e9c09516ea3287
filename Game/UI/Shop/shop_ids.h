#pragma once
// The shop screens' widget ids, one list a screen: two widgets drawn in one frame must not share
// one (the second would lose its clicks). The pages' are their page files' control IDs; a "First"
// id is the first of a run the code adds an index to.
namespace lkv {

// The Weapon Shop page.
enum WeaponShopId : int {
    kWeaponShopBuy = 2001,
    kWeaponShopPutBack = 2002,
    kWeaponShopBack = 2008,
    kWeaponShopClassTabs = 2012,
    kWeaponShopCards = 2013,
    kWeaponShopForceBar = 2019,
};

// The force and part shop page.
enum PartShopId : int {
    kPartShopBuy = 1001,  // "Buy the part picked" or "Join this force"
    kPartShopBackToOwn = 1002,
    kPartShopSlotTabs = 1004,
    kPartShopCards = 1007,
    kPartShopBack = 1008,
};

// The Item Shop page.
enum ItemShopId : int {
    kItemShopBuy = 3001,
    kItemShopPutBack = 3002,
    kItemShopCards = 3007,
    kItemShopBack = 3008,
    kItemShopAbout = 3013,
    kItemShopPicture = 4013,
};

// The inventory pages.
enum InventoryId : int {
    kInventorySave = 1,
    kInventoryRestore = 2,
    kInventoryTabs = 3,
    kInventorySlotTabs = 4,
    kInventoryCards = 7,
    kInventoryBack = 8,
    kInventoryAbout = 11,
    kInventoryForceBar = 13,
    kInventoryWearFirst = 14,  // one bar per worn part
    kInventoryPicture = 111,
    kInventorySprayTab = 9801,
    kInventoryMendFirst = 9820,  // one per worn part
};

// The buttons of one card, inside the card's own scope.
enum CardButtonId : int {
    kCardMain = 0,  // buy, use or wear: one of them a card
    kCardView = 1,
    kCardSecond = 2,  // mend, or sell where nothing is mended
    kCardSell = 3,
};

// The buy, use and deal dialogs.
enum ShopDialogId : int {
    kBuyOfferFirst = 700,  // one radio per offer
    kBuyConfirm = 710,
    kBuyCancel = 711,
    kBuyGift = 712,
    kBuyFriend = 713,
    kDealConfirm = 720,
    kDealCancel = 721,
    kUseColourFirst = 740,  // one per name colour
    kUseRank = 760,
    kUseWearOwn = 761,
    kUseText = 770,
    kUseConfirm = 780,
    kUseCancel = 781,
};

// The capsule machine.
enum CapsuleMachineId : int {
    kCapsuleBack = 6031,
    kCapsuleAgain = 6101,
    kCapsuleClose = 6102,
    kCapsuleWeaponTab = 6104,
    kCapsulePage = 6105,
    kCapsuleTurn = 6106,  // "Turn it" or, while it shakes, "Shaking..."
    kCapsulePrizes = 6107,
    kCapsuleCoins = 6108,
    kCapsuleBuyCoins = 6109,
    kCapsulePick = 6200,
};

// The REWARDS window.
enum RewardsWindowId : int {
    kRewardsCollectToday = 9101,
    kRewardsCollectHours = 9110,
    kRewardsCollectQuest = 9120,
    kRewardsCollectDaily = 9130,
    kRewardsTabFirst = 9140,
    kRewardsGifts = 9150,
    kRewardsOpenAnother = 9160,
    kRewardsBoxClose = 9161,
};

}  // namespace lkv
