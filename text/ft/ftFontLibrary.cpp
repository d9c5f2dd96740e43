/*
 * Finds installed fonts through fontconfig, opens them with FreeType, and measures, shapes (with
 * HarfBuzz) and outlines text. A search by family or by character looks in a cache first, asks
 * fontconfig on a miss, and ends in OpenFace, which keeps one TFtFont for a font file and face
 * index, so different searches can share a font. A face has one current size, so the methods that
 * load glyphs set the size and read the result under one library lock. The last part turns a path
 * into a FreeType outline and rasterizes it to a coverage sum or a gray bitmap.
 */
#include "text/ft/ftFontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_IMAGE_H
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include "foundation/qxByteStringUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"

namespace orv {

// One open face and its shaping font, released together.
struct TFtFace {
  TFtFace() = default;
  TFtFace(const TFtFace&) = delete;
  TFtFace& operator=(const TFtFace&) = delete;
  // The shaping font holds a reference of its own to the face. It goes first, so that FT_Done_Face
  // drops the last reference and closes the face.
  ~TFtFace() {
    if (HbFont) hb_font_destroy(HbFont);
    if (Face) FT_Done_Face(Face);
  }

  FT_Face Face = nullptr;
  hb_font_t* HbFont = nullptr;
  // No size set yet. SetSize never stores a value below 1/64, so its first call cannot mistake
  // this for the size asked.
  float Size = -1;
};

namespace {

// Recursive because the lock is taken again on the same thread: FtFindFontForChar holds it while
// it calls GlyphIndex, which locks too.
std::recursive_mutex& FtLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::string ToUtf8(std::u16string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size();) {
    // ReadCodePoint moves i on, so the loop has no step of its own. A surrogate without its
    // partner is replaced below.
    const uint32_t c = ReadCodePoint(s, i);
    AppendCodePointUTF8(r, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);  // fontconfig wants valid UTF-8
  }
  return r;
}

// Family names compare without regard to case, as fontconfig matches them.
bool SameName(std::string_view a, std::string_view b) {
  const auto bytes = [](std::string_view s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  return CompareUTF8BytesFoldCase(bytes(a), bytes(b), 0, int32_t(a.size()), 0, int32_t(b.size())) == 0;
}

bool IsGenericFamily(std::string_view f) {
  for (const char* g :
       {"sans-serif", "serif", "monospace", "cursive", "fantasy", "system-ui", "emoji", "math"})
    if (SameName(f, g)) return true;
  return false;
}

// The FreeType library and the fonts found so far. Faces has one entry for a file and face index;
// Found and ForChar map a request to one of those fonts, or to nil when the search failed, so that
// a failure is not searched again. The maps are read and changed under FtLock.
struct TLibrary {
  FT_Library Lib = nullptr;
  std::map<std::pair<std::string, int>, TRef<TFtFont>> Faces;
  std::map<std::tuple<std::u16string, bool, bool, bool, bool>, TRef<TFtFont>> Found;
  std::map<std::tuple<char16_t, bool, bool>, TRef<TFtFont>> ForChar;
  std::once_flag SystemOnce;
  std::u16string SystemName;

  // When this fails Lib stays null, and OpenFace then opens nothing.
  TLibrary() { FT_Init_FreeType(&Lib); }
};

TLibrary& Library() {
  static TLibrary* lib = new TLibrary();  // lives for the whole run, like the fonts it hands out
  return *lib;
}

// The face of a font file, opened once.
TRef<TFtFont> OpenFace(FcPattern* match) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  TLibrary& lib = Library();
  // The file name belongs to the pattern, which the caller destroys later, so the key keeps a
  // copy.
  const auto key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
  auto it = lib.Faces.find(key);
  if (it != lib.Faces.end()) return it->second;
  FT_Face face = nullptr;
  // A face that does not open is not entered in Faces; the callers' caches remember the nil.
  if (!lib.Lib || FT_New_Face(lib.Lib, key.first.c_str(), index, &face) != 0) return nullptr;
  auto f = std::make_unique<TFtFace>();
  f->Face = face;
  TRef<TFtFont> font = New<TFtFont>(std::move(f));
  FcChar8* family = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
    font->Family = UTF8ToWideString(reinterpret_cast<const char*>(family));
  // These defaults stay when the pattern names no weight or slant. Demibold and heavier count as
  // bold, medium does not; oblique counts as italic.
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  font->Bold = weight >= FC_WEIGHT_DEMIBOLD;
  font->Italic = slant != FC_SLANT_ROMAN;
  lib.Faces[key] = font;
  return font;
}

// The caller owns the pattern and must destroy it.
FcPattern* StylePattern(bool bold, bool italic) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  return pat;
}

// Asks fontconfig for the best match and then decides whether to take it. fontconfig answers with
// some font even when the family is not installed, so onlyPresent compares the names of the match
// with those accepted for the request. If the configuration gives Foo the alias Bar before a
// generic family, a match named Bar is taken and any other substitute is refused.
TRef<TFtFont> FindFontNow(const std::u16string& family, bool bold, bool italic, bool onlyPresent,
                          bool realStyle) {
  FcPattern* pat = StylePattern(bold, italic);
  const std::string name = ToUtf8(family);
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  // The asked name and the aliases the configuration gives it, up to the first generic family.
  std::vector<std::string> accepted;
  FcChar8* s = nullptr;
  for (int i = 0; FcPatternGetString(pat, FC_FAMILY, i, &s) == FcResultMatch; ++i) {
    const std::string f(reinterpret_cast<const char*>(s));
    // Names from the first generic family on are general fallbacks and not the font asked for.
    // When the list opens with a generic name, accepted stays empty and onlyPresent finds nothing.
    if (IsGenericFamily(f)) break;
    accepted.push_back(f);
  }
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!match) return nullptr;
  // Without onlyPresent the comparison is skipped. With it, each name of the match is tried, since
  // a font may carry several, for example in different languages.
  bool present = !onlyPresent;
  for (int i = 0; !present && FcPatternGetString(match, FC_FAMILY, i, &s) == FcResultMatch; ++i)
    for (const std::string& a : accepted)
      if (SameName(a, reinterpret_cast<const char*>(s))) present = true;
  TRef<TFtFont> font = present ? OpenFace(match) : nullptr;
  FcPatternDestroy(match);
  // Only a style that was asked for and is missing refuses the font; a bold font found for a
  // regular request is kept.
  if (font && realStyle && ((bold && !font->Bold) || (italic && !font->Italic))) return nullptr;
  return font;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFtFont

TFtFont::TFtFont(std::unique_ptr<TFtFace> face) : FFace(std::move(face)) {}

// Defined here, where TFtFace is a complete type, as the unique_ptr needs in order to delete it.
TFtFont::~TFtFont() = default;

void TFtFont::Dispose() {
  // Closes the face while the object may still be referenced. The other methods use FFace without
  // a check, so none may be called after this.
  FFace.reset();
  TRefObject::Dispose();
}

// Makes size the current size of the face. The caller must hold FtLock until it has read its
// results, because other users of the same font change the size too.
void TFtFont::SetSize(float size) {
  // Written as a negation so that NaN also ends at the smallest size, one step of FreeType's 1/64
  // units.
  if (!(size > 1.0f / 64)) size = 1.0f / 64;
  if (size > 16384) size = 16384;
  if (FFace->Size == size) return;
  // At 72 dpi a point is a pixel, so size counts pixels: 12.5 is passed as 800. The zero width
  // means the same as the height.
  FT_Set_Char_Size(FFace->Face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0)), 72, 72);
  FFace->Size = size;
  // The shaping font keeps scale values taken from the face and would go on measuring at the
  // former size without this call.
  if (FFace->HbFont) hb_ft_font_changed(FFace->HbFont);
}

// Gives 0 when the face has no glyph for ch. One UTF-16 unit is looked up, so characters beyond
// U+FFFF cannot be asked for.
uint32_t TFtFont::GlyphIndex(char16_t ch) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  return FT_Get_Char_Index(FFace->Face, ch);
}

namespace {

// State passed through FreeType's outline callbacks. FreeType reports where a contour starts but
// not where it ends, so Close is called before the next start and once more after the last
// contour. Path is borrowed from the caller.
struct TDecompose {
  TPath* Path;
  TFloatPoint Start;
  bool Open = false;

  void Close() {
    if (Open) AddPathItem(*Path, Start.X, Start.Y, pc_Close);
    Open = false;
  }
};

// FreeType positions are in 1/64 pixel: 96 gives 1.5.
float Pt(FT_Pos v) {
  return static_cast<float>(v / 64.0);
}

int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<TDecompose*>(user);
  d->Close();
  d->Start = TFloatPoint{Pt(to->x), Pt(to->y)};
  d->Open = true;
  AddPathItem(*d->Path, d->Start.X, d->Start.Y, pc_MoveTo);
  // Zero tells FreeType to go on; any other answer from these callbacks would stop the
  // decomposition.
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  AddPathItem(*static_cast<TDecompose*>(user)->Path, Pt(to->x), Pt(to->y), pc_LineTo);
  return 0;
}

int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  TPath& p = *static_cast<TDecompose*>(user)->Path;
  // A curve is stored as consecutive items with the same command, control points first and end
  // point last: two for a quadratic, three for a cubic. TFtReferenceOutline reads them back in the
  // same groups.
  AddPathItem(p, Pt(c->x), Pt(c->y), pc_QuadTo);
  AddPathItem(p, Pt(to->x), Pt(to->y), pc_QuadTo);
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  TPath& p = *static_cast<TDecompose*>(user)->Path;
  AddPathItem(p, Pt(c1->x), Pt(c1->y), pc_CubicTo);
  AddPathItem(p, Pt(c2->x), Pt(c2->y), pc_CubicTo);
  AddPathItem(p, Pt(to->x), Pt(to->y), pc_CubicTo);
  return 0;
}

// Without hinting, shapes and advances scale evenly with the size; without embedded bitmaps a
// glyph comes as an outline where the face has one. The shaping font gets the same flags, so its
// advances agree with the glyphs loaded here.
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

}  // namespace

// Adds the glyph's contours to what path already holds, with y pointing up from the baseline as
// FreeType gives it. A glyph that does not load or is not an outline adds nothing.
void TFtFont::AppendOutline(uint32_t glyph, float size, TPath& path) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  SetSize(size);
  if (FT_Load_Glyph(FFace->Face, glyph, LOAD_FLAGS) != 0) return;
  FT_GlyphSlot slot = FFace->Face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  TDecompose d{&path, {0, 0}, false};
  FT_Outline_Decompose(&slot->outline, &funcs, &d);
  d.Close();
}

double TFtFont::Advance(uint32_t glyph, float size) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  SetSize(size);
  if (FT_Load_Glyph(FFace->Face, glyph, LOAD_FLAGS) != 0) return 0;
  // The linear advance is a 16.16 fixed-point number of pixels: 491520 gives 7.5.
  return FFace->Face->glyph->linearHoriAdvance / 65536.0;
}

namespace {

// Font units at Size; bitmap-only faces have no units and answer 0.
double Scaled(FT_Face face, double units, float size) {
  // An ascender of 1500 units in a face with 2000 units per em gives 9 at size 12. The current
  // size of the face plays no part, so the metrics below need no SetSize.
  return face->units_per_EM ? units * size / face->units_per_EM : 0.0;
}

}  // namespace

double TFtFont::Ascent(float size) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  return Scaled(FFace->Face, FFace->Face->ascender, size);
}

double TFtFont::Descent(float size) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  // FreeType's descender is normally negative, below the baseline; the sign is turned so that the
  // result is a distance downwards.
  return -Scaled(FFace->Face, FFace->Face->descender, size);
}

double TFtFont::UnderlinePos(float size) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  // The sign is kept as in the font: a negative position lies below the baseline.
  return Scaled(FFace->Face, FFace->Face->underline_position, size);
}

double TFtFont::UnderlineThickness(float size) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  return Scaled(FFace->Face, FFace->Face->underline_thickness, size);
}

double TFtFont::StrikeOutPos(float size) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(FFace->Face, FT_SFNT_OS2));
  // Without the table: a quarter of the em above the baseline, where a lower-case bar sits.
  return os2 ? Scaled(FFace->Face, os2->yStrikeoutPosition, size) : size * 0.25;
}

double TFtFont::StrikeOutSize(float size) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(FFace->Face, FT_SFNT_OS2));
  // Without the table the underline's thickness serves for the bar as well.
  return os2 ? Scaled(FFace->Face, os2->yStrikeoutSize, size)
             : Scaled(FFace->Face, FFace->Face->underline_thickness, size);
}

// The union of the glyphs' boxes, each glyph taken at its own origin with no advance added. Since
// y points up, Top receives the lowest y and Bottom the highest.
TFloatRect TFtFont::GlyphsBox(const std::vector<uint32_t>& glyphs, float size) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  SetSize(size);
  // Starts inside out so that the first box replaces it. It is returned like this, with Left
  // greater than Right, when no glyph has an outline, so callers must test for that.
  TFloatRect r{1e30f, 1e30f, -1e30f, -1e30f};
  for (uint32_t gi : glyphs) {
    if (FT_Load_Glyph(FFace->Face, gi, LOAD_FLAGS) != 0) continue;
    FT_GlyphSlot slot = FFace->Face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) continue;
    FT_BBox b;
    // The control box also encloses the control points of curves, so it can be larger than the
    // ink.
    FT_Outline_Get_CBox(&slot->outline, &b);
    r.Left = std::min(r.Left, Pt(b.xMin));
    r.Top = std::min(r.Top, Pt(b.yMin));
    r.Right = std::max(r.Right, Pt(b.xMax));
    r.Bottom = std::max(r.Bottom, Pt(b.yMax));
  }
  return r;
}

// Shapes the whole text as one run and gives the pen x for each UTF-16 unit, the total width and,
// where asked, glyph indices and positions in parallel lists. Empty text leaves the lists empty
// and the width 0.
void TFtFont::Layout(const std::u16string& text, float size, std::vector<double>& unitX, double& width,
                     std::vector<uint32_t>* glyphs, std::vector<TFloatPoint>* glyphPos) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  SetSize(size);
  unitX.assign(text.size(), 0.0);
  width = 0;
  if (glyphs) glyphs->clear();
  if (glyphPos) glyphPos->clear();
  if (text.empty()) return;
  // The shaping font is made on first use and kept with the face. SetSize has already run, so it
  // starts at the right scale.
  if (!FFace->HbFont) {
    FFace->HbFont = hb_ft_font_create_referenced(FFace->Face);
    hb_ft_font_set_load_flags(FFace->HbFont, LOAD_FLAGS);
  }
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                      static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buf);
  hb_shape(FFace->HbFont, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
  // The pen x where each cluster starts; a cluster that spans several units gives them all its x.
  std::vector<double> clusterX(text.size(), -1.0);
  double x = 0;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned c = info[i].cluster;
    // Several glyphs may share a cluster, whose number is the index of a UTF-16 unit in text; the
    // leftmost x is kept.
    if (c < clusterX.size() && (clusterX[c] < 0 || x < clusterX[c])) clusterX[c] = x;
    // After shaping, the codepoint field holds a glyph index and no longer a character.
    if (glyphs) glyphs->push_back(info[i].codepoint);
    if (glyphPos)
      glyphPos->push_back(TFloatPoint{static_cast<float>(x + pos[i].x_offset / 64.0),
                                      static_cast<float>(pos[i].y_offset / 64.0)});
    x += pos[i].x_advance / 64.0;
  }
  width = x;
  double last = 0;
  // Units without a cluster of their own repeat the x before them. If "fix" shapes to an fi
  // ligature of width 9 and an x, the clusters are 0 and 2 and unitX becomes 0, 0, 9.
  for (size_t d = 0; d < text.size(); ++d) {
    if (clusterX[d] >= 0) last = clusterX[d];
    unitX[d] = last;
  }
  hb_buffer_destroy(buf);
}

// Shapes the text once and shares its advances out among pieces; piece k covers the units from
// ends[k - 1] up to ends[k]. For "ab cd" with ends 2, 3, 5 the widths are those of "ab", the space
// and "cd". A width of -1 means that the piece must be measured alone. On false, widths is not to
// be used.
bool TFtFont::LayoutPieces(const std::u16string& text, float size, const std::vector<int32_t>& ends,
                           std::vector<double>& widths) {
  widths.clear();
  const int32_t length = static_cast<int32_t>(text.size());
  // The ends must rise strictly from above 0 to the text's length, which leaves no piece empty and
  // also turns empty text away.
  if (ends.empty() || ends.back() != length) return false;
  for (size_t k = 0; k < ends.size(); ++k)
    if (ends[k] <= (k == 0 ? 0 : ends[k - 1])) return false;
  std::lock_guard<std::recursive_mutex> g(FtLock());
  SetSize(size);
  if (!FFace->HbFont) {
    FFace->HbFont = hb_ft_font_create_referenced(FFace->Face);
    hb_ft_font_set_load_flags(FFace->HbFont, LOAD_FLAGS);
  }
  hb_buffer_t* buf = hb_buffer_create();
  auto destroy = MakeScopeGuard([buf] { hb_buffer_destroy(buf); });
  hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), length, 0, length);
  hb_buffer_guess_segment_properties(buf);
  // Right-to-left glyphs come in visual order, with clusters running backwards, while the sums
  // below rely on pieces following one another forwards.
  if (hb_buffer_get_direction(buf) != HB_DIRECTION_LTR) return false;
  widths.assign(ends.size(), 0.0);
  std::vector<bool> unknown(ends.size(), false);
  // Searches forward only, so from must not lie behind the piece wanted. The last piece takes
  // whatever is left.
  auto pieceOf = [&](int32_t unit, size_t from) {
    while (from + 1 < ends.size() && unit >= ends[from]) ++from;
    return from;
  };
  // A piece laid out alone takes the script of its first character that has one, as the whole
  // does; a piece of another script is measured apart. A piece with none (spaces, digits,
  // punctuation) is laid out under no script, which moves no glyph of those in a usable face.
  const hb_script_t script = hb_buffer_get_script(buf);
  unsigned n = 0;
  // This must happen before hb_shape, which replaces the characters in the buffer with glyphs.
  const hb_glyph_info_t* chars = hb_buffer_get_glyph_infos(buf, &n);
  hb_unicode_funcs_t* ucd = hb_buffer_get_unicode_funcs(buf);
  // ends.size() is no piece's index, so it stands for none seen yet. Once a piece has shown a
  // character with a real script, its other characters are skipped.
  size_t piece = 0, scriptSeenIn = ends.size();
  for (unsigned i = 0; i < n; ++i) {
    piece = pieceOf(int32_t(chars[i].cluster), piece);
    if (scriptSeenIn == piece) continue;
    const hb_script_t s = hb_unicode_script(ucd, chars[i].codepoint);
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) continue;
    if (s != script) unknown[piece] = true;
    scriptSeenIn = piece;
  }
  hb_shape(FFace->HbFont, buf, nullptr, 0);
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
  if (n == 0) return false;
  piece = 0;
  for (unsigned i = 0; i < n; ++i) {
    const int32_t c = int32_t(info[i].cluster);
    // Clusters that step back would need pieceOf to go back as well, so the whole attempt is given
    // up.
    if (i > 0 && c < int32_t(info[i - 1].cluster)) return false;
    // A cluster that reaches across a cut leaves a piece without a glyph. With "fix" cut into
    // single units and an fi ligature, the clusters are 0 and 2, so p jumps from 0 to 2 and all
    // three pieces are marked.
    const size_t p = pieceOf(c, piece);
    if (p != piece || i == 0) {
      // A piece must open with a glyph of its own, at a place where the text may be cut and laid
      // out again without changing either side; otherwise the pieces on both sides are measured
      // apart.
      const bool clean = i == 0 ? c == 0 && p == 0 : p == piece + 1 && c == ends[piece];
      // The flag speaks of a cut just before this glyph. Before the first glyph there is no cut,
      // so it is ignored there.
      const bool unsafe = hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK;
      if (!clean || (unsafe && i > 0))
        for (size_t k = i == 0 ? 0 : piece; k <= p; ++k) unknown[k] = true;
      piece = p;
    }
    widths[piece] += pos[i].x_advance / 64.0;
  }
  // Pieces after the last glyph's lie inside its cluster, and so does the end of that glyph's piece.
  if (piece + 1 != ends.size())
    for (size_t k = piece; k < ends.size(); ++k) unknown[k] = true;
  // Written last, because the loop above goes on adding advances to pieces that are already
  // marked.
  for (size_t k = 0; k < ends.size(); ++k)
    if (unknown[k]) widths[k] = -1;
  return true;
}

// ---------------------------------------------------------------------------------------------

TRef<TFtFont> FtFindFont(const std::u16string& family, bool bold, bool italic, bool onlyPresent,
                         bool realStyle) {
  // Held from the lookup to the store, so two threads with the same request cannot both search.
  std::lock_guard<std::recursive_mutex> g(FtLock());
  TLibrary& lib = Library();
  const auto key = std::make_tuple(family, bold, italic, onlyPresent, realStyle);
  auto it = lib.Found.find(key);
  if (it != lib.Found.end()) return it->second;
  TRef<TFtFont> f = FindFontNow(family, bold, italic, onlyPresent, realStyle);
  // A nil is stored too, so an absent family costs one search. The answer stands until
  // FtUseFontConfigFile or the unit's end clears the map.
  lib.Found[key] = f;
  return f;
}

TRef<TFtFont> FtFindFontForChar(char16_t ch, bool bold, bool italic) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  TLibrary& lib = Library();
  const auto key = std::make_tuple(ch, bold, italic);
  auto it = lib.ForChar.find(key);
  if (it != lib.ForChar.end()) return it->second;
  TRef<TFtFont> found;
  // Half of a surrogate pair is not a character; it is answered with nil without asking
  // fontconfig.
  if (!(ch >= 0xD800 && ch < 0xE000)) {
    FcPattern* pat = StylePattern(bold, italic);
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, ch);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcCharSetDestroy(cs);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    // The list runs from the closest match to the farthest. FcFalse keeps fonts that add no new
    // characters, so a closer style is not dropped from it.
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    FcPatternDestroy(pat);
    if (set) {
      for (int i = 0; i < set->nfont && !found; ++i) {
        FcCharSet* fcs = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fcs) != FcResultMatch ||
            !FcCharSetHasChar(fcs, ch))
          continue;
        TRef<TFtFont> f = OpenFace(set->fonts[i]);
        // The character set in the pattern is only fontconfig's record; the font is taken once the
        // opened face itself has a glyph.
        if (f && f->GlyphIndex(ch) != 0) found = f;
      }
      FcFontSetDestroy(set);
    }
  }
  lib.ForChar[key] = found;
  return found;
}

std::u16string FtSystemUIFontName() {
  TLibrary& lib = Library();
  // The name is looked up once and then kept, so FtUseFontConfigFile must come earlier to
  // influence it. The once flag is taken before the lock, so a caller must not already hold
  // FtLock: another thread inside the call could be waiting for it.
  std::call_once(lib.SystemOnce, [&lib] {
    std::lock_guard<std::recursive_mutex> g(FtLock());
    TRef<TFtFont> f = FindFontNow(u"sans-serif", false, false, false, false);
    lib.SystemName = f ? f->Family : u"sans-serif";
  });
  return lib.SystemName;
}

bool FtUseFontConfigFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  FcConfig* config = FcConfigCreate();
  if (!config) return false;
  // The new configuration becomes current only after it has loaded and its fonts are listed. If a
  // step fails, the caches stay as they were.
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
    FcConfigDestroy(config);
    return false;
  }
  FcConfigDestroy(config);  // the current configuration keeps its own reference
  TLibrary& lib = Library();
  // These answers came from the former configuration. Faces is kept, since its keys are files and
  // not requests.
  lib.Found.clear();
  lib.ForChar.clear();
  return true;
}

namespace {

// The faces found stay open for the run; they are closed after every unit that may hold one ended.
void EndFtFontLibrary() {
  std::lock_guard<std::recursive_mutex> g(FtLock());
  // Clearing drops the library's references; a face closes when its last holder lets go. The
  // TLibrary object itself stays.
  TLibrary& lib = Library();
  lib.Found.clear();
  lib.ForChar.clear();
  lib.Faces.clear();
}

// There is no start function, because the library is set up on first use.
TUnitRegistration FtFontLibraryUnit(uo_ftFontLibrary, "ftFontLibrary", nullptr, EndFtFontLibrary);

}  // namespace

namespace {

void SumSpans(int y, int count, const FT_Span* spans, void* user) {
  (void)y;
  auto* sum = static_cast<int64_t*>(user);
  // Coverage runs from 0 to 255, so a span of 10 fully covered pixels adds 2550.
  for (int i = 0; i < count; ++i) *sum += int64_t(spans[i].len) * spans[i].coverage;
}

}  // namespace

// Outline points into the three vectors, so they must not grow or shrink once the constructor has
// set it.
struct TFtReferenceOutline::TImpl {
  std::vector<FT_Vector> Points;
  std::vector<char> Tags;
  std::vector<short> Contours;
  FT_Outline Outline{};
};

// Turns a path into a FreeType outline. Close items are passed over, since FreeType joins the last
// point of a contour to its first by itself.
TFtReferenceOutline::TFtReferenceOutline(const TPath& path, int32_t h) : FImpl(std::make_unique<TImpl>()) {
  std::vector<FT_Vector>& points = FImpl->Points;
  std::vector<char>& tags = FImpl->Tags;
  std::vector<short>& contours = FImpl->Contours;
  const auto add = [&](const TFloatPoint& p, char tag) {
    // Path y points down and FreeType's up, so y is mirrored at h: with h 100, a y of 10 becomes
    // 90, stored as 5760.
    points.push_back(FT_Vector{FT_Pos(std::lround(p.X * 64)), FT_Pos(std::lround((h - p.Y) * 64))});
    tags.push_back(tag);
  };
  for (int32_t i = 0; i < path.Count; ++i) {
    const TPathItem& it = path.Items[i];
    // FreeType wants the index of each contour's last point, which is known when the next contour
    // starts; the final one is added after the loop.
    if (it.Cmd == pc_MoveTo && !points.empty()) contours.push_back(short(points.size() - 1));
    switch (it.Cmd) {
      case pc_MoveTo:
      case pc_LineTo:
        add(it.Pt, FT_CURVE_TAG_ON);
        break;
      case pc_QuadTo:
        // A curve whose remaining items are missing at the end of the path is left out whole.
        if (i + 1 < path.Count) {
          add(it.Pt, FT_CURVE_TAG_CONIC);
          add(path.Items[++i].Pt, FT_CURVE_TAG_ON);
        }
        break;
      case pc_CubicTo:
        if (i + 2 < path.Count) {
          add(it.Pt, FT_CURVE_TAG_CUBIC);
          add(path.Items[++i].Pt, FT_CURVE_TAG_CUBIC);
          add(path.Items[++i].Pt, FT_CURVE_TAG_ON);
        }
        break;
      default:
        break;
    }
  }
  // The outline counts points in a short. Clearing the points makes both render methods treat the
  // path as empty.
  if (points.empty() || points.size() > 32767) {
    points.clear();
    return;
  }
  contours.push_back(short(points.size() - 1));
  FT_Outline& outline = FImpl->Outline;
  outline.n_points = short(points.size());
  outline.n_contours = short(contours.size());
  outline.points = points.data();
  outline.tags = tags.data();
  outline.contours = contours.data();
  outline.flags = FT_OUTLINE_NONE;
}

TFtReferenceOutline::~TFtReferenceOutline() = default;

// Sums the coverage of the pixels within w by h without a bitmap: direct mode hands the spans to
// SumSpans. A fully covered pixel counts 255.
int64_t TFtReferenceOutline::RenderSpans(int32_t w, int32_t h) const {
  if (FImpl->Points.empty()) return 0;
  int64_t sum = 0;
  FT_Raster_Params params{};
  params.source = &FImpl->Outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = SumSpans;
  params.user = &sum;
  params.clip_box = FT_BBox{0, 0, w, h};
  std::lock_guard<std::recursive_mutex> g(FtLock());
  FT_Outline_Render(Library().Lib, &FImpl->Outline, &params);
  return sum;
}

void TFtReferenceOutline::RenderBitmap(uint8_t* pixels, int32_t w, int32_t h) const {
  // The rasterizer writes only what the outline touches, so the rest must be zero beforehand.
  // pixels must have room for w * h bytes.
  std::fill(pixels, pixels + size_t(w) * size_t(h), uint8_t(0));
  if (FImpl->Points.empty()) return;
  FT_Bitmap target{};
  target.rows = unsigned(h);
  target.width = unsigned(w);
  // A positive pitch puts the top row first in memory. Together with the mirrored y, row 0 is the
  // path's y 0, provided h is the height given to the constructor.
  target.pitch = w;
  target.buffer = pixels;
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Raster_Params params{};
  params.target = &target;
  params.source = &FImpl->Outline;
  params.flags = FT_RASTER_FLAG_AA;
  std::lock_guard<std::recursive_mutex> g(FtLock());
  FT_Outline_Render(Library().Lib, &FImpl->Outline, &params);
}

int64_t FtRasterizeReference(const TPath& path, int32_t w, int32_t h) {
  return TFtReferenceOutline(path, h).RenderSpans(w, h);
}

bool FtFontHasChar(const std::u16string& family, char16_t ch) {
  // The match need not be the family itself: when it is absent, the answer is about the font
  // fontconfig puts in its place.
  TRef<TFtFont> f = FtFindFont(family, false, false, false, false);
  return f && f->GlyphIndex(ch) != 0;
}

}  // namespace orv
