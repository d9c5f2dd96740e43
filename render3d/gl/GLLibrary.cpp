/*
 * Turns one GLSL text into two shader objects, a vertex and a fragment one, and finds its
 * functions by linking small test programs. LoadGLLibrary checks for a current context and picks
 * source text or file; both ways end in CompileGLLibrarySource, which runs SideText and
 * CompileUnit once per side. GetFunction later links each side with a generated main and keeps
 * what it finds in Functions. It creates GL objects too, so a context that holds the library's
 * shader objects must still be current then. Load failures stop through Fatal.
 */
#include "render3d/gl/GLLibrary.h"

#include <string_view>
#include <vector>

#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLFatal.h"
#include "render3d/gl/GLWrapper.h"

namespace orv {

namespace {

std::string InfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the terminating null, so 0 means there is no log; written, used
  // below, leaves the null out.
  if (length <= 0) return {};
  std::vector<char> log(size_t(length) + 1, '\0');
  GLsizei written = 0;
  if (program)
    glGetProgramInfoLog(object, length, &written, log.data());
  else
    glGetShaderInfoLog(object, length, &written, log.data());
  std::string text(log.data(), size_t(std::max(written, 0)));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Whether the side's shader object defines the function: it links with a main that calls it.
bool DefinesFunction(GLuint unit, GLenum stage, const std::string& name) {
  // The stub declares the function as void without parameters and calls it: for "glow" its main is
  // { glow(); }, and the link fails when unit has no body for glow(). A library text with a main
  // of its own clashes with the stub's, so none of its functions would be found.
  std::string stub = "#version 330 core\nvoid " + name + "();\nvoid main() { " + name + "(); }\n";
  std::string log;
  const GLuint main = CompileUnit(stage, stub, log);
  if (!main) return false;  // not a usable function name
  const GLuint probe = glCreateProgram();
  glAttachShader(probe, unit);
  glAttachShader(probe, main);
  glLinkProgram(probe);
  GLint linked = GL_FALSE;
  glGetProgramiv(probe, GL_LINK_STATUS, &linked);
  // Deleting the program detaches both shaders, so unit lives on for its library and main can be
  // freed at once.
  glDeleteProgram(probe);
  glDeleteShader(main);
  return linked == GL_TRUE;
}

// Guards the text spliced into the stub: "a1" passes, while "1a", "a-b" and the empty name are
// refused before they reach the compiler.
bool IsIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool HasCurrentContext() {
  return glGetString(GL_VERSION) != nullptr;
}

// The extension of the last path component, with its dot; empty when it has none.
std::string_view Extension(std::string_view fileName) {
  // The slash keeps a dot in a folder name from counting: in "a.b/c" the dot at 1 lies before the
  // slash at 3, so the result is empty.
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return fileName.substr(dot);
}

}  // namespace

void TGLLibrary::Dispose() {
  // Off its thread the shader objects stay with the context rather than reach GL from here.
  if ((VertexUnit || FragmentUnit) && CheckGLThread(GLThread)) {
    if (VertexUnit) glDeleteShader(VertexUnit);
    if (FragmentUnit) glDeleteShader(FragmentUnit);
  }
  VertexUnit = FragmentUnit = 0;
  TRefObject::Dispose();
}

const TGLFunction* TGLLibrary::GetFunction(const std::string& name) {
  if (auto it = Functions.find(name); it != Functions.end()) return &it->second;
  if (!IsIdentifier(name)) return nullptr;
  // The vertex side goes first, so a name that both sides define comes back as a vertex function.
  // A miss is not stored and is probed again on the next call.
  for (const auto& [unit, stage] : {std::pair{VertexUnit, GLenum(GL_VERTEX_SHADER)},
                                    std::pair{FragmentUnit, GLenum(GL_FRAGMENT_SHADER)}}) {
    if (unit && DefinesFunction(unit, stage, name))
      return &(Functions[name] = TGLFunction{stage, unit, name});
  }
  return nullptr;
}

TGLLibraryOptions TGLLibraryOptions::Create(std::string fileName, std::string source) {
  return TGLLibraryOptions{std::move(fileName), std::move(source)};
}

std::string SideText(const std::string& source, bool vertex) {
  std::string text = "#version 330 core\n";
  text += vertex ? "#define ORV_VERTEX 1\n" : "#define ORV_FRAGMENT 1\n";
  // A side the text leaves empty still compiles (to nothing), so a missing entry point is reported
  // as missing rather than as a compile error.
  text += "precision highp float;\n";
  // Restarts the line count, so line numbers in the compiler's log match the library's own text
  // and not the lines put before it.
  text += "#line 1\n";
  text += source;
  return text;
}

uint32_t CompileUnit(uint32_t type, const std::string& text, std::string& errorLog) {
  const GLuint unit = glCreateShader(type);
  if (!unit) {
    errorLog = "no shader object";
    return 0;
  }
  const GLchar* str = text.c_str();
  // With an explicit length the driver does not look for a terminating null.
  const GLint length = GLint(text.size());
  glShaderSource(unit, 1, &str, &length);
  glCompileShader(unit);
  GLint ok = GL_FALSE;
  glGetShaderiv(unit, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    errorLog = InfoLog(unit, false);
    glDeleteShader(unit);
    return 0;
  }
  return unit;
}

TRef<TGLLibrary> CompileGLLibrarySource(const std::string& source) {
  TRef<TGLLibrary> lib = New<TGLLibrary>();
  lib->Source = source;
  std::string log;
  lib->VertexUnit = CompileUnit(GL_VERTEX_SHADER, SideText(source, true), log);
  Fatal(!lib->VertexUnit, "error compiling library: ", log);
  lib->FragmentUnit = CompileUnit(GL_FRAGMENT_SHADER, SideText(source, false), log);
  Fatal(!lib->FragmentUnit, "error compiling library: ", log);
  return lib;
}

TRef<TGLLibrary> CompileGLLibraryFile(const std::string& fileName) {
  const auto* nameBytes = reinterpret_cast<const uint8_t*>(fileName.data());
  std::u16string path;
  TBytes bytes;
  const bool read = UTF8ToWideStringBErr({nameBytes, fileName.size()}, 0, int32_t(fileName.size()), path) &&
                    ReadBytesFromFile(path, bytes);
  Fatal(!read, "error loading library file", "the file cannot be read: " + fileName);
  std::u16string decoded;
  // Decoding serves only as a check: the result is dropped and the compiler gets the file's own
  // bytes.
  Fatal(!UTF8ToWideStringBErr(bytes, 0, int32_t(bytes.size()), decoded), "error loading library file",
        "the file is not UTF-8 text: " + fileName);
  // A byte order mark is no part of the text the compiler reads.
  const size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  return CompileGLLibrarySource(std::string(bytes.begin() + std::ptrdiff_t(skip), bytes.end()));
}

TRef<TGLLibrary> LoadGLLibrary(const std::string& fileName, const std::string& source) {
  Fatal(!HasCurrentContext(), "no current context");
  TRef<TGLLibrary> lib;
  std::string lastError = "no OpenGL counterpart";
  // Source text wins: when it is not empty, fileName is ignored.
  if (!source.empty()) {
    lib = CompileGLLibrarySource(source);
  } else {
    const std::string_view ext = Extension(fileName);
    if (ext == ".metal")
      lib = CompileGLLibraryFile(fileName);
    else if (ext == ".metallib")
      lastError = "compiled libraries cannot be loaded into OpenGL: " + fileName;
    else if (!fileName.empty())
      Fatal("invalid library name");
    else
      lastError = "there is no default library under OpenGL";
  }
  Fatal(!lib, "no metal shaders could be loaded.", lastError);
  return lib;
}

}  // namespace orv
