#pragma once
// The system clipboard as the rest of the program sees it: plain text for the editors and a picture
// for the playback engine. Every change of its contents, ours or another program's, is raised as
// event 1 of the clipboard's own event table. Changes are noticed by comparing a change counter: the
// application polls it once a second, and the clipboard re-reads it 100 ms after each of its writes.

#include <cstdint>
#include <string>

#include "app/AppPorting.h"
#include "app/qxEvents.h"
#include "app/qxTimer2.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"

namespace orv {

enum class TDataExFormat { def_Rtf, def_Html };

class TClipbrd : public TEvents {
 public:
  // The id of the change event.
  static constexpr int32_t CHANGE_EVENT = 1;

  TClipbrd();
  // Stops the timer, then the inherited teardown.
  void Dispose() override;

  virtual std::u16string GetAsWideText() = 0;
  virtual void SetAsWideText(const std::u16string& text) = 0;
  // Offers the picture; false, with the clipboard left as it was, when it cannot be offered.
  virtual bool SetImageInt(TImage* image) = 0;
  virtual int32_t GetRevisionID() = 0;
  // Whether Text occurs anywhere in the clipboard's text; Flag is not used.
  virtual bool CheckTextPrefix(const std::u16string& text, bool flag) = 0;
  // The clipboard's picture; a 0 x 0 image when it holds none.
  virtual TRef<TImage> GetImage() = 0;
  // Whether this clipboard can hold pictures at all; SetImage refuses every image when not.
  virtual bool CanHoldImages() { return true; }
  // No rich text or HTML here: false, Data untouched.
  virtual bool GetDataEx(TDataExFormat format, std::string& data);

  // When the counter moved since it was last seen: stores it, raises event 1 and answers true.
  bool CheckUpdate();
  void SetText(const std::u16string& text);
  // False, with nothing written, for a nil image, one narrower or lower than 1 pixel, a clipboard
  // that holds no pictures, or a picture the platform cannot offer.
  bool SetImage(TImage* image);
  // SetImage of the bitmap wrapped in an image; the caller keeps its bitmap.
  bool SetBitmap(TBitmap* bitmap, const std::u16string& name);
  // The counter is re-read at the next tick.
  void AsyncUpdate();
  // Event 1 is raised at the next tick.
  void CheckLater();
  // Found := CheckTextPrefix; the check was made, so true.
  bool CheckTextPrefixRetry(bool& found, const std::u16string& text, bool flag);
  void OnTimer(TTimerEvent* event);

  TTimerHelper Timer;
  bool CheckLaterFlag = false;
  bool AsyncPending = false;
  int32_t RevisionID = 0;

 protected:
  // Derived constructors call this once their own fields are ready, so the counter read is theirs.
  void InitRevision();
};

// The process's clipboard is the hook Clipboard of app/AppPorting.h; this unit's end releases it.

}  // namespace orv
