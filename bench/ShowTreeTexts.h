// The texts the show-tree benchmarks load: a show-like INI text (comments, idents with quoted and
// UTF-8 values, objects with a nested object each), the same content as JSON, and the plainer project
// text of the first storage benchmark (sections of idents and one level of objects). Header-only and
// standard C++ alone, so that a comparison program built against an older tree of this repository
// can take the same bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace orv::showtexts {

constexpr int kObjectsPerSlide = 6;
// The slides of the show text of showtree_bench (about 50 MB of INI text).
constexpr int kBenchShowSlides = 33000;

inline std::string Num(int n) {
  return std::to_string(n);
}

inline void AppendIniSlide(std::string& text, int s) {
  text += "; slide " + Num(s) + " \xE2\x80\x93 generated\r\n";
  text += "[slide" + Num(s) + "]\r\n";
  text += "duration=" + Num(4000 + s % 3000) + "\r\n";
  text +=
      "caption=\"Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln, Teil " +
      Num(s) + "\"\r\n";
  text += "transition=crossfade\r\ntransitionduration=1200\r\nbackground=0,0,0\r\n";
  for (int o = 0; o < kObjectsPerSlide; ++o) {
    text += "object Photo" + Num(o) + ":image\r\n";
    text += "  file=images/\xE6\x97\x85\xE8\xA1\x8C/p" + Num(s) + "_" + Num(o) + ".jpg\r\n";
    text += "  position=0.5,0.5," + Num(o) + "\r\n  size=0.8,0.6\r\n  opacity=1\r\n";
    text += "  ; the frame follows the photo\r\n";
    text += "  object Frame:border\r\n    color=#FFAA00\r\n    width=" + Num(o + 1) +
            "\r\n    text=\"say \"\"cheese\"\"\"\r\n  end\r\n";
    text += "end\r\n";
  }
  text += "\r\n";
}

inline std::string MakeShowIni(int slides) {
  std::string text = "; Orvandel show\r\n[Main]\r\nversion=12\r\ncaption=Benchmark show\r\n\r\n";
  for (int s = 1; s <= slides; ++s) AppendIniSlide(text, s);
  return text;
}

inline void AppendJSONSlide(std::string& text, int s) {
  if (s > 1) text += ",\n";
  text += "{\"name\":\"slide" + Num(s) + "\",\"comment\":\"slide " + Num(s) +
          " \xE2\x80\x93 generated\",\"duration\":" + Num(4000 + s % 3000) +
          ",\"caption\":\"Gr\xC3\xBC\xC3\x9F"
          "e aus K\xC3\xB6ln, Teil " +
          Num(s) +
          "\",\"transition\":\"crossfade\",\"transitionduration\":1200,\"background\":[0,0,0],"
          "\"objects\":[";
  for (int o = 0; o < kObjectsPerSlide; ++o) {
    if (o) text += ',';
    text += "{\"name\":\"Photo" + Num(o) +
            "\",\"type\":\"image\",\"file\":\"images/\xE6\x97\x85\xE8\xA1\x8C/p" + Num(s) + "_" + Num(o) +
            ".jpg\",\"position\":[0.5,0.5," + Num(o) +
            "],\"size\":[0.8,0.6],\"opacity\":1,\"note\":\"the frame follows the photo\","
            "\"frame\":{\"type\":\"border\",\"color\":\"#FFAA00\",\"width\":" +
            Num(o + 1) + ",\"text\":\"say \\\"cheese\\\"\"}}";
  }
  text += "]}";
}

inline std::string MakeShowJSON(int slides) {
  std::string text = "{\"main\":{\"version\":12,\"caption\":\"Benchmark show\"},\"slides\":[\n";
  for (int s = 1; s <= slides; ++s) AppendJSONSlide(text, s);
  text += "\n]}\n";
  return text;
}

// The project text of the first storage benchmark: ten photo objects per slide section.
inline void AppendProjectSlide(std::string& text, int s) {
  text += "[Slide" + Num(s) + "]\r\nduration=5000\r\nbackground=0,0,0\r\n";
  for (int o = 0; o < 10; ++o) {
    text += "object Photo" + Num(o) + ":image\r\n  file=images/p" + Num(o) +
            ".jpg\r\n  position=0.5,0.5,0\r\n  opacity=1\r\nend\r\n";
  }
  text += "\r\n";
}

inline std::string MakeProjectIni(int slides) {
  std::string text = "[Main]\r\nversion=12\r\ncaption=Benchmark show\r\n\r\n";
  for (int s = 1; s <= slides; ++s) AppendProjectSlide(text, s);
  return text;
}

// About as many slides as make a text of bytes (at least one); slides grow a little with their
// numbers, so the estimate is taken over the first thousand.
template <class Make>
int SlidesForSize(Make make, std::size_t bytes) {
  const std::size_t head = make(0).size();
  const std::size_t perSlide = (make(1000).size() - head) / 1000;
  const int slides = bytes > head ? int((bytes - head + perSlide / 2) / perSlide) : 1;
  return slides < 1 ? 1 : slides;
}

// The whole file at path into text; false (with a line on standard error) when it cannot be read.
inline bool ReadTextFile(const char* path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  std::stringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

}  // namespace orv::showtexts
