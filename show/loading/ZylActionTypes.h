#pragma once
// Actions of show objects and dialog buttons, written in the project as short texts such as
// nextslide or gotoslide(5), turned into an action record.

#include <cstdint>
#include <string>

namespace orv {

enum TZylAction : int32_t {
  tpa_None = 0,
  tpa_Exit = 1,
  tpa_Prev = 2,
  tpa_Next = 3,
  tpa_Help = 4,
  tpa_Pause = 5,
  tpa_Print = 6,
  tpa_GoToSlide = 7,
  tpa_OpenWebPage = 8,
  tpa_WriteEmail = 9,
  tpa_RunApp = 10,
  tpa_RunAppAndExit = 11,
  tpa_RunPresentation = 12,
  tpa_Stop = 13,
  tpa_RunPresentationAndReturn = 14,
  tpa_OpenDialog = 15,
  tpa_CloseDialog = 16,
  tpa_SaveSlide = 17,
  tpa_ChangePrinter = 18,
  tpa_SetPosition = 19,
  tpa_Zaglushka = 20,
};

struct TZylActionInfo {
  TZylAction Action = tpa_None;
  int32_t Index = 0;  // the slide of a go-to action
  std::u16string Param;
};

inline const TZylActionInfo DefAction{};

TZylActionInfo ActionInfo(TZylAction action, int32_t index, std::u16string param);
// The action of a text; DefAction for anything unknown.
TZylActionInfo String2ActionInfo(std::u16string_view s);

}  // namespace orv
