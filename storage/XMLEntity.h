#pragma once
// One entity of the XML model: the text a reference stands for, under the name it is looked up by.

#include <string>

#include "foundation/SysObj.h"

namespace orv {

class TXMLEntity : public TRefObject {
 public:
  TXMLEntity(std::u16string name, std::u16string text) : FName(std::move(name)), FText(std::move(text)) {}

  const std::u16string& Name() const { return FName; }
  const std::u16string& Text() const { return FText; }
  void SetText(std::u16string text) { FText = std::move(text); }

 private:
  std::u16string FName;
  std::u16string FText;
};

}  // namespace orv
