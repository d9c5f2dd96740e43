#pragma once
// Shader libraries: a GLSL text compiled into one shader object per side (vertex and fragment, each
// with the define that selects it, see GLShaders.h), from source text or from a ".metal" file that
// holds GLSL text. A function of a library is found by name: it exists when the side that defines it
// links with a main that calls it.
//
// The compiled ".metallib" files and the default library of the original platform have no OpenGL
// counterpart; asking for one stops with "no metal shaders could be loaded.".

#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "foundation/SysObj.h"

namespace orv {

// The side of a program a function runs on (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER).
struct TGLFunction {
  uint32_t Stage = 0;
  uint32_t Unit = 0;  // the library's shader object of that side
  std::string Name;
};

class TGLLibrary : public TRefObject {
 public:
  void Dispose() override;

  // The function of that name, found once and kept; nil when no side of the text defines it.
  const TGLFunction* GetFunction(const std::string& name);

  std::string Source;       // the GLSL text
  uint32_t VertexUnit = 0;  // shader objects, owned
  uint32_t FragmentUnit = 0;
  std::map<std::string, TGLFunction> Functions;
  std::thread::id GLThread = std::this_thread::get_id();  // the thread that compiled it
};

struct TGLLibraryOptions {
  std::string FileName;
  std::string Source;

  static TGLLibraryOptions Create(std::string fileName, std::string source);
  static TGLLibraryOptions Default() { return {}; }
};

// The text as one side compiles it: the version line, the side's define, the text.
std::string SideText(const std::string& source, bool vertex);
// A compiled shader object of the type, or 0 with the compiler's log in errorLog.
uint32_t CompileUnit(uint32_t type, const std::string& text, std::string& errorLog);

// A library from source text, or, with empty source, from the file (".metal" GLSL text). Needs a
// current GL context ("no current context"); stops with "error compiling library: ", "error loading
// library file", "invalid library name" or "no metal shaders could be loaded.".
TRef<TGLLibrary> LoadGLLibrary(const std::string& fileName, const std::string& source);
// Reads the file as UTF-8 text and compiles it; stops with "error loading library file" when it cannot
// be read or is not UTF-8, with "error compiling library: " when it does not compile.
TRef<TGLLibrary> CompileGLLibraryFile(const std::string& fileName);
// Compiles both sides of the text into a new library; stops with "error compiling library: ".
TRef<TGLLibrary> CompileGLLibrarySource(const std::string& source);

}  // namespace orv
