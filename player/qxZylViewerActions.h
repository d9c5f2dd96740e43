#pragma once
// The player's actions and its one menu: the application menu with About and Quit (Ctrl+Q, the
// Command key with Q). The window runs About for 1001 and closes itself for 1002. Main thread.

#include <cstdint>

#include "player/qxActions.h"

namespace orv::qxZylViewerActions {

constexpr int32_t constMainMenuApp = 1000;
constexpr int32_t constMainMenuAbout = 1001;
constexpr int32_t constMainMenuQuit = 1002;

// The set "Actions" without parent, holding the three actions.
TRef<TActionsSet> InitActions();
// The window's main menu: one bar entry, action 1000, with About, a divider and Quit.
TRef<TMainMenuActionsHelper> CreateZylViewerMainMenu(TActionsSet* actions, TFormServices* formServices);

}  // namespace orv::qxZylViewerActions
