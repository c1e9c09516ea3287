#pragma once
// Every game message: include this to encode or decode any of them.
#include "Game/Proto/invite.h"
#include "Game/Proto/join.h"
#include "Game/Proto/lobby.h"
#include "Game/Proto/match_to_client.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Proto/msg.h"
#include "Game/Proto/pack_transfer.h"
#include "Game/Proto/records.h"
#include "Game/Proto/shop.h"
#include "Game/Proto/staff.h"
#include "Game/Proto/wire.h"
