#pragma once
// The expression compiler: arithmetic text with numbers, the four operators, parentheses, unary
// signs, named functions and caller-resolved names becomes a short program for the one-register
// stack machine of qxCalcUtils. Constants fold and operations with a constant operand fuse while
// the program is emitted, so a modifier's formula costs a few commands per evaluation.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/qxByteString.h"
#include "foundation/ziZevod.h"
#include "show/props/qxCalcUtils.h"

namespace orv {

enum : int32_t {
  cc_Load = 0,
  cc_Neg = 1,
  cc_Add = 2,
  cc_Sub = 3,
  cc_Mul = 4,
  cc_Div = 5,
  cc_AddC = 6,
  cc_MulC = 7,
  cc_CSub = 8,
  cc_CDiv = 9,
  cc_Call = 10,  // + the number of arguments
};

// One command: its code and a constant (codes 0 and 6..9) or a function (codes above 9).
struct TCalcCmd {
  int32_t Code = 0;
  union {
    double Value;
    TCalcFunc* Func;
  };
  TCalcCmd() : Value(0) {}
};

// "load", "neg", ..., "cdiv" for 0..9 and "call(n)" above.
std::string CmdCode2Str(int32_t code);

// A program. A call command holds one reference to its function.
struct TCalcCmdList {
  std::vector<TCalcCmd> Items;
  int32_t Count = 0;

  TCalcCmdList() = default;
  TCalcCmdList(const TCalcCmdList&) = delete;
  TCalcCmdList& operator=(const TCalcCmdList&) = delete;
  ~TCalcCmdList() { Clear(); }

  void Clear();
  int32_t GetCount() const { return Count; }
  int32_t Add(int32_t code, double value);
  // Code 10 + the function's parameter count; the command takes over func's reference.
  int32_t AddCall(TRef<TCalcFunc> func);
  bool Delete(int32_t i);
  // The most values the program holds on its stack at once.
  int32_t MaxDepth() const;
  // Runs the program on stack; false when a function raised.
  bool Exec(TCalcStack& stack) const;
};

// Resolves the name source[start, start + length) before the built-ins; the result is the
// program's reference.
using TOnFindFunc = TMethod<TRef<TCalcFunc>(const TByteString& source, int32_t start, int32_t length)>;

// Trace hook of the compiler; empty by default.
using TDbgLogProc = TMethod<void(const std::string& text)>;
extern TDbgLogProc DBGLOG;

enum : int32_t {
  ce_NoError = 0,
  ce_Expected = 1,
  ce_InvalidNumber = 2,
  ce_DivByZero = 3,
  ce_Unknown = 4,
  ce_CallError = 5,
};
extern const char* const ERR2TXT[6];

struct TCalcToken {
  int32_t Start = 0;
  int32_t End = 0;
};

struct TExpressionParser {
  TOnFindFunc OnFindFunc;
  TCalcToken Token;
  int32_t EndPos = 0;
  // -1 end, 0 unknown character, 1 operator character, 2 number, 3 name.
  int32_t TokenKind = -1;
  TByteString Source;
  TCalcCmdList Cmds;
  int32_t ErrCode = 0;
  std::string ErrText;

  // Compiles text; 0, or the 1-based position of the error in the text. Source is emptied after.
  int32_t ParseStr(std::u16string_view text, TOnFindFunc onFindFunc = nullptr);
  // Compiles Source[start, start + count); on failure the program is empty.
  bool ParseEx(int32_t start, int32_t count, TOnFindFunc onFindFunc);
  bool Parse(int32_t start, int32_t count) { return ParseEx(start, count, nullptr); }
  // True when the program is exactly one "load".
  bool GetResult(double& value) const;
  void Clear() { Cmds.Clear(); }

 private:
  void SetError(int32_t code, std::string_view what);
  void NextToken();
  bool IsOp(char c) const;
  void ParseSum();
  void ParseMul();
  void ParseOper();
  void ParseExpr();
  void ParseFunc();
  void Emit(int32_t code, double value);
  void EmitCall(TRef<TCalcFunc> func);
  void TraceLast();
  void DropAt(int32_t i);
  int32_t OperandStart(int32_t last) const;
  void PushOpChar(char op);
  void MulC(double x);
  void AddC(double x);
};

// Compiles text without callback and evaluates it once.
bool Calc(std::u16string_view text, double& value);

}  // namespace orv
