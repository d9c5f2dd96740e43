#include "imaging/ColorGradeGenerator.h"

#include <mutex>

#include "foundation/qxUnits.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

namespace {

// Guards the shared identity and the cache of video tables.
std::mutex IdentityLock;
TRef<TSysBitmap> SharedIdentity;
bool IdentityEnded = false;  // set at the unit's end, so that no table is made after it

// One converted table per (ForImage, ColorSpace), with the name of the profile it was made for. The
// slot holds one reference; callers hold their own.
struct TVideoTableSlot {
  TRef<TSysBitmap> Table;
  std::u16string Name;
};
TVideoTableSlot VideoTables[2][2];

void EndColorGradeGenerator() {
  std::lock_guard guard(IdentityLock);
  SharedIdentity = nullptr;
  for (auto& row : VideoTables)
    for (TVideoTableSlot& slot : row) slot = TVideoTableSlot{};
  IdentityEnded = true;
}

const TUnitRegistration kUnit(uo_ColorGradeGenerator, "ColorGradeGenerator", nullptr,
                              &EndColorGradeGenerator);

void CheckTable(TSysBitmap* bitmap, TPixelFormat* format, const char* operation) {
  if (!bitmap || bitmap->PixelFormat != format || bitmap->Width != EDGE || bitmap->Height != EDGE * EDGE ||
      int32_t(bitmap->ScanLines.size()) < bitmap->Height)
    throw EColorGradeError(std::string(operation) + ": the bitmap is no " + std::to_string(EDGE) + " x " +
                           std::to_string(EDGE * EDGE) + " " + (format == PF_BGR8 ? "24-bit" : "32-bit") +
                           " colour table");
}

// Calls fn(row pointer, blue, green) for every row of a checked table.
template <class TFn>
void ForEachRow(TSysBitmap* bitmap, TFn fn) {
  for (int32_t i = 0; i < EDGE; ++i)
    for (int32_t j = 0; j < EDGE; ++j)
      fn(bitmap->ScanLines[size_t(i * EDGE + j)], IdentityValue(i), IdentityValue(j));
}

// Adds Sign x the identity to every pixel of a 24-bit table, modulo 256.
void ShiftByIdentity(TSysBitmap* bitmap, int32_t sign, const char* operation) {
  CheckTable(bitmap, PF_BGR8, operation);
  ForEachRow(bitmap, [sign](uint8_t* row, uint8_t blue, uint8_t green) {
    for (int32_t k = 0; k < EDGE; ++k) {
      uint8_t* px = row + 3 * k;
      px[0] = uint8_t(px[0] + sign * blue);
      px[1] = uint8_t(px[1] + sign * green);
      px[2] = uint8_t(px[2] + sign * IdentityValue(k));
    }
  });
}

}  // namespace

void GetIdentityVol32(TSysBitmap* bitmap) {
  CheckTable(bitmap, PF_BGRA8, "GetIdentityVol32");
  ForEachRow(bitmap, [](uint8_t* row, uint8_t blue, uint8_t green) {
    for (int32_t k = 0; k < EDGE; ++k) {
      uint8_t* px = row + 4 * k;
      px[0] = blue;
      px[1] = green;
      px[2] = IdentityValue(k);
      px[3] = 255;
    }
  });
}

void GetIdentityVol24(TSysBitmap* bitmap) {
  CheckTable(bitmap, PF_BGR8, "GetIdentityVol24");
  ForEachRow(bitmap, [](uint8_t* row, uint8_t blue, uint8_t green) {
    for (int32_t k = 0; k < EDGE; ++k) {
      uint8_t* px = row + 3 * k;
      px[0] = blue;
      px[1] = green;
      px[2] = IdentityValue(k);
    }
  });
}

void GetIdentityVolVideo24(TSysBitmap* bitmap) {
  ORV_ASSERT(bitmap && bitmap->PixelFormat == PF_BGR8, "GetIdentityVolVideo24 needs a PF_BGR8 bitmap");
  GetIdentityVol24(bitmap);
}

void SubstractIdentity(TSysBitmap* bitmap) {
  ShiftByIdentity(bitmap, -1, "SubstractIdentity");
}

void AddIdentity(TSysBitmap* bitmap) {
  ShiftByIdentity(bitmap, 1, "AddIdentity");
}

TSysBitmap* GetIdentityImgProfile() {
  std::lock_guard guard(IdentityLock);
  if (!SharedIdentity && !IdentityEnded) {
    TRef<TSysBitmap> table = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
    GetIdentityVol32(table.Get());
    SharedIdentity = table;
  }
  return SharedIdentity.Get();
}

TRef<TSysBitmap> GetIdentityVideoProfile(bool forImage, TColorProfile* profile, TVideoColorSpace colorSpace) {
  std::lock_guard guard(IdentityLock);
  if (IdentityEnded) return nullptr;
  const bool bt2020 = colorSpace == vcs_BT2020;
  TRef<TColorProfile> dest;
  if (!DisableColorManagement) dest = TRef<TColorProfile>(profile ? profile : DefColorProfile());
  const bool convert = !DisableColorManagement || bt2020;
  if (convert && !dest) dest = sRGB;
  const std::u16string name = convert && dest ? dest->Name : std::u16string();

  TVideoTableSlot& slot = VideoTables[forImage ? 1 : 0][bt2020 ? 1 : 0];
  if (slot.Table && slot.Name == name) return slot.Table;

  // The slot gives up only its own reference: a holder of the old table keeps it intact.
  slot = TVideoTableSlot{};
  TRef<TSysBitmap> table = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
  GetIdentityVol32(table.Get());
  if (convert) {
    TColorProfile* source = !forImage && bt2020 ? BT2020_G24.Get() : sRGB.Get();
    if (TRef<TColorTransform> transform = GetColorTransform(source, dest.Get()))
      transform->ApplyProfile(table.Get());
  }
  slot.Table = table;
  slot.Name = name;
  return table;
}

}  // namespace orv
