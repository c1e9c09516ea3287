#pragma once
// Inside the social layer: the friends window, soldier menu, room invitations and friend panel.
#include <string>
#include <vector>

#include "Game/Client/App/map_catalogue.h"
#include "Game/Client/Web/social.h"

namespace lkv {

class App;

// What those windows keep while the App lives: nothing the player sees (that is all in the
// UiState), only this frame's row lists, kept so their memory is reused, and the map names.
struct FriendScreensState {
    std::vector<const FriendEntry*> rows;
    std::vector<const FriendEntry*> more_rows;
    std::vector<const MailItem*> mails;
    // The invitation's map names, copied from the App once its loader is done.
    MapCatalogue maps;
    bool maps_built = false;
};

FriendScreensState& friend_state(App& app);

}  // namespace lkv
