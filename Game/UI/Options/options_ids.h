#pragma once
// The options window's widget ids, all in one list: two widgets drawn in one frame must not
// share one (the second would lose its clicks). A "First" id is the first of a run the code adds
// an index to.
namespace lkv {

enum OptionsId : int {
    // The window's tabs and buttons.
    kOptionsTabFirst = 9100,
    kOptionsSystemPageFirst = 9110,
    kOptionsDefaults = 9500,
    kOptionsOk = 9501,
    kOptionsCancel = 9502,
    kOptionsCredits = 9503,
    kOptionsRestartNow = 9510,
    kOptionsLater = 9511,

    // Display and graphics.
    kDisplayMode = 9200,
    kDisplayShape = 9201,
    kDisplaySize = 9202,
    kDisplayPicture = 9203,
    kDisplayRenderer = 9210,
    kDisplayVsync = 9211,
    kDisplayFrameLimit = 9212,
    kDisplayBrightness = 9213,
    kDisplayFov = 9214,
    kGraphicsShadows = 9222,
    kGraphicsHeader = 9229,  // clicked a few times, the fidelity page shows
    kGraphicsBulletMarks = 9230,
    kGraphicsSpentCases = 9231,
    kGraphicsBlood = 9232,
    kGraphicsImpactDust = 9233,
    kGraphicsFootsteps = 9234,

    // Sound and game.
    kSoundMaster = 9240,
    kSoundEffects = 9241,
    kSoundMusic = 9242,
    kSoundInterface = 9243,
    kSoundLobbyMusic = 9244,
    kSoundRadioVoice = 9245,
    kGameAlwaysRun = 9252,
    kGameHideWeapon = 9253,
    kGameScope = 9254,
    kGameScopeSpeed = 9255,
    kGameWeaponView = 9256,
    kGameAutoSwitch = 9257,
    kGameShowFps = 9260,
    kGameRemember = 9261,
    kGameSharpUi = 9262,
    kGameNetGraph = 9263,
    kGameDamageNumbers = 9264,

    // Crosshair.
    kCrosshairShape = 9270,
    kCrosshairLines = 9271,
    kCrosshairUpperLine = 9272,
    kCrosshairLength = 9273,
    kCrosshairThickness = 9274,
    kCrosshairGap = 9275,
    kCrosshairDarkEdge = 9280,
    kCrosshairOpensWithAim = 9281,
    kCrosshairColourFirst = 9282,

    // Controls: the pages' tabs (a region or a text tab by the look), the mouse and the pad.
    kControlsPageFirst = 9300,
    kMouseSensitivity = 9310,
    kMouseInvert = 9311,
    kPadOn = 9320,
    kPadVibration = 9321,
    kPadLookSpeed = 9322,
    kPadUpAndDown = 9323,
    kPadDeadMove = 9324,
    kPadDeadLook = 9325,
    kPadInvert = 9326,
    kPadCurve = 9327,
    kPadSwapSticks = 9328,

    // Fidelity.
    kFidelityOn = 9340,
    kFidelityPreset = 9341,
    kFidelityShade = 9342,
    kFidelityShadeStrength = 9343,
    kFidelityShadeReach = 9344,
    kFidelityGlowThreshold = 9347,
    kFidelityHighlights = 9350,
    kFidelitySaturation = 9351,
    kFidelityContrast = 9352,
    kFidelitySharpening = 9353,
    kFidelityVignette = 9354,
    kFidelitySmoothEdges = 9357,
    kFidelityDither = 9358,
    kFidelityRenderScale = 9359,
    kFidelityLights = 9360,
    kFidelityLightsStrength = 9361,
    kFidelityShine = 9362,
    kFidelityExposure = 9365,
    kFidelityCoronas = 9366,
    kFidelityReflections = 9367,
    kFidelityWater = 9368,
    kFidelityClouds = 9369,

    // Radio and chat macros.
    kMacroFirst = 9400,
    kMacroGlobalChat = 9420,

    // The key and pad binding rows, one per action.
    kKeyRowFirst = 9600,
    kPadRowFirst = 9700,
};

}  // namespace lkv
