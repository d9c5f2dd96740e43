/*
 * Registers the player's actions in a set and builds the menu from that set, so the set has to be
 * made first.
 */
#include "player/qxZylViewerActions.h"

namespace orv::qxZylViewerActions {

TRef<TActionsSet> InitActions() {
  TRef<TActionsSet> actions = New<TActionsSet>(nullptr, u"Actions");
  actions->Reg(constMainMenuApp, "constMainMenuApp", u"MNU:OrvandelPlayer");
  actions->Reg(constMainMenuAbout, "constMainMenuAbout", u"MNU:About");
  if (TAction* quit = actions->Reg(constMainMenuQuit, "constMainMenuQuit", u"MNU:Quit"))
    quit->SetShortCutStr(u"Ctrl+Q", u',');
  return actions;
}

TRef<TMainMenuActionsHelper> CreateZylViewerMainMenu(TActionsSet* actions, TFormServices* formServices) {
  TRef<TMainMenuActionsHelper> menu = New<TMainMenuActionsHelper>(formServices, nullptr);
  // Without a set the menu is still returned, only with no entry added here. The -1 is the divider
  // between About and Quit.
  if (actions)
    menu->Add(actions->GetAction(constMainMenuApp),
              actions->MakeActionsListI({constMainMenuAbout, -1, constMainMenuQuit}));
  return menu;
}

}  // namespace orv::qxZylViewerActions
