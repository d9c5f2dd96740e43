/*
 * Compiles arithmetic text into a short command list and runs it. A recursive-descent parser reads
 * one token ahead and emits each operator after its operands, so the program is in postfix order.
 * While emitting, it looks back at the commands already written to fold constants and merge
 * neighbouring operations. The first error stops token reading and makes the remaining parse steps
 * fall through, after which the program is emptied. Running a program leaves its result in the Top
 * of the caller's stack.
 */
#include "show/props/qxCalc.h"

#include <charconv>
#include <cmath>

namespace orv {

TDbgLogProc DBGLOG;

// Indexed by the ce_ codes, so the order must follow that enumeration.
const char* const ERR2TXT[6] = {"No Error",
                                "Expected",
                                "Invalid Number Format",
                                "Division by Zerro",
                                "Unknown Function or Variable",
                                "Function Call Error"};

namespace {

// Indexed by the cc_ codes below cc_Call; a new code needs its name at the same position.
constexpr const char* CodeNames[10] = {"load", "neg",  "add",  "sub",  "mul",
                                       "div",  "addc", "mulc", "csub", "cdiv"};

bool HasConst(int32_t code) {
  return code == cc_Load || (code >= cc_AddC && code <= cc_CDiv);
}

// How many values a command takes from the stack. Each command leaves exactly one result, which
// MaxDepth and OperandStart rely on. The fused commands and "neg" take one, as their constant sits
// in the command itself.
int32_t StackOperands(int32_t code) {
  if (code >= cc_Call) return code - cc_Call;
  if (code == cc_Load) return 0;
  if (code >= cc_Add && code <= cc_Div) return 2;
  return 1;
}

std::string NumText(double x) {
  TByteStringBuilder b;
  b.InsertFloat(-1, x, -1);
  const TByteString s = b.Close();
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

void Trace(const std::string& text) {
  if (DBGLOG) DBGLOG(text);
}

}  // namespace

std::string CmdCode2Str(int32_t code) {
  if (code >= 0 && code < cc_Call) return CodeNames[code];
  std::string text = "call(";
  text += std::to_string(code >= cc_Call ? code - cc_Call : code);
  text += ')';
  return text;
}

// ---------------------------------------------------------------------------------------------
// Programs

void TCalcCmdList::Clear() {
  // Value and Func share storage, so the code must be tested before the pointer is touched: in
  // other commands the same bytes hold a number.
  for (int32_t i = 0; i < Count; ++i)
    if (Items[size_t(i)].Code >= cc_Call) Free(Items[size_t(i)].Func);
  Items.clear();
  Count = 0;
}

// Items is the capacity and grows 16, 32, 64 and so on; only the first Count entries belong to the
// program.
int32_t TCalcCmdList::Add(int32_t code, double value) {
  if (Count >= int32_t(Items.size())) Items.resize(Items.empty() ? 16 : Items.size() * 2);
  TCalcCmd& c = Items[size_t(Count)];
  c.Code = code;
  c.Value = value;
  return Count++;
}

int32_t TCalcCmdList::AddCall(TRef<TCalcFunc> func) {
  ORV_ASSERT(func, "TCalcCmdList.AddCall without function");
  if (!func) return -1;
  // The slot is made as a plain "load" first; if growing the list throws, func still owns its
  // reference.
  const int32_t i = Add(0, 0);
  Items[size_t(i)].Code = cc_Call + func->ParamCount;
  Items[size_t(i)].Func = func.Detach();
  return i;
}

bool TCalcCmdList::Delete(int32_t i) {
  if (i < 0 || i >= Count) return false;
  if (Items[size_t(i)].Code >= cc_Call) Free(Items[size_t(i)].Func);
  // Commands are moved as plain copies, so a function's reference moves along with its pointer.
  for (int32_t j = i; j + 1 < Count; ++j) Items[size_t(j)] = Items[size_t(j + 1)];
  --Count;
  // Without this reset the vacated slot would keep a second copy of a function pointer that now
  // belongs to the slot before it.
  Items[size_t(Count)] = TCalcCmd();
  return true;
}

// Follows the stack level through the program without running it. For call(0), call(0), mul the
// level goes 1, 2, 1 and the answer is 2.
int32_t TCalcCmdList::MaxDepth() const {
  int32_t depth = 0, most = 0;
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t code = Items[size_t(i)].Code;
    // A call of n arguments pops n - 1 values net; one of none pushes its result.
    depth += code >= cc_Call ? 1 - (code - cc_Call) : (code == cc_Load ? 1 : 1 - StackOperands(code));
    most = Max(most, depth);
  }
  return most;
}

// An empty program succeeds and leaves the stack untouched. After a failure the stack stays as the
// raising function left it, so its Top is no result.
bool TCalcCmdList::Exec(TCalcStack& stack) const {
  if (Count == 0) return true;
  if (stack.Items.empty()) {
    stack.Count = 0;
    stack.Top = 0;
  } else if (stack.Count == 0) {
    stack.Top = 0;
  }
  try {
    for (int32_t i = 0; i < Count; ++i) {
      const TCalcCmd& c = Items[size_t(i)];
      switch (c.Code) {
        case cc_Load:
          stack.Push(c.Value);
          break;
        case cc_Neg:
          stack.Top = -stack.Top;
          break;
        case cc_Add: {
          // The right operand was pushed last, so it is popped first and the left one becomes Top.
          // For 7 - 2 the pop gives 2, Top becomes 7 and ends as 5.
          const double b = stack.Pop();
          stack.Top += b;
          break;
        }
        case cc_Sub: {
          const double b = stack.Pop();
          stack.Top -= b;
          break;
        }
        case cc_Mul: {
          const double b = stack.Pop();
          stack.Top *= b;
          break;
        }
        case cc_Div: {
          const double b = stack.Pop();
          // A zero divisor raises no C++ exception here, so the run still counts as successful.
          // Only a constant zero divisor is refused, by the compiler.
          stack.Top /= b;
          break;
        }
        case cc_AddC:
          stack.Top += c.Value;
          break;
        case cc_MulC:
          stack.Top *= c.Value;
          break;
        case cc_CSub:
          stack.Top = c.Value - stack.Top;
          break;
        case cc_CDiv:
          stack.Top = c.Value / stack.Top;
          break;
        default:
          // All codes from cc_Call up land here; the function takes its arguments from the stack
          // and leaves its result in Top.
          c.Func->Exec(stack);
          break;
      }
    }
  } catch (...) {
    // A calculation that fails has no value: the answer says so and the caller keeps its default.
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Compiler

int32_t TExpressionParser::ParseStr(std::u16string_view text, TOnFindFunc onFindFunc) {
  Source = StringToByteString(text);
  int32_t result = 0;
  if (!ParseEx(0, Source.GetLen(), onFindFunc)) {
    // Tokens end on character boundaries, so the prefix decodes whole.
    result = int32_t(Source.ToString(0, Token.End).size()) + 1;
  }
  Source = TByteString();
  return result;
}

bool TExpressionParser::ParseEx(int32_t start, int32_t count, TOnFindFunc onFindFunc) {
  OnFindFunc = onFindFunc;
  const int32_t len = Source.GetLen();
  start = MinMax(start, 0, len);
  // Summed in 64 bits, so a large count can't overflow before it is cut to the length of Source.
  int64_t end = int64_t(start) + Max(count, 0);
  EndPos = int32_t(Min<int64_t>(end, len));
  Cmds.Clear();
  ErrCode = 0;
  ErrText.clear();
  Token.Start = Token.End = start;
  TokenKind = -1;
  // The parse steps expect the current token to be loaded already, and each leaves the first token
  // it did not use.
  NextToken();
  ParseSum();
  // Text left over after a complete expression, as in "2 3", means an operator is missing.
  if (ErrCode == 0 && TokenKind != -1) SetError(ce_Expected, "Operator");
  if (ErrCode != 0) {
    Cmds.Clear();
    return false;
  }
  return true;
}

// Folding reduces a constant expression to one "load", so its value is available without a run. On
// false, value is not written.
bool TExpressionParser::GetResult(double& value) const {
  if (Cmds.Count != 1 || Cmds.Items[0].Code != cc_Load) return false;
  value = Cmds.Items[0].Value;
  return true;
}

void TExpressionParser::SetError(int32_t code, std::string_view what) {
  // The first error is kept; those that follow while the parser unwinds are only consequences of
  // it.
  if (ErrCode != 0) return;
  ErrCode = code;
  ErrText = ERR2TXT[code];
  if (!what.empty()) {
    ErrText += ' ';
    ErrText += what;
  }
}

void TExpressionParser::NextToken() {
  // After an error the token stays where it is, because ParseStr derives the error position from
  // Token.End.
  if (ErrCode != 0) return;
  int32_t p = Token.End;
  while (p < EndPos && Source.GetChar(p) <= 32) ++p;
  Token.Start = p;
  if (p >= EndPos) {
    Token.End = p;
    TokenKind = -1;
    return;
  }
  const uint8_t c = Source.GetChar(p);
  auto isDigit = [&](int32_t i) {
    return i < EndPos && Source.GetChar(i) >= '0' && Source.GetChar(i) <= '9';
  };
  auto isNameChar = [&](uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || (ch >= '0' && ch <= '9') ||
           ch == '.';
  };
  if (c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '/') {
    TokenKind = 1;
    Token.End = p + 1;
  } else if (c >= '0' && c <= '9') {
    // Takes digits, an optional fraction and an optional exponent, so "2.5e-3" is one token and
    // "1." is accepted. A number can't begin with a dot, and its sign is handled by ParseOper.
    TokenKind = 2;
    while (isDigit(p)) ++p;
    if (p < EndPos && Source.GetChar(p) == '.') {
      ++p;
      while (isDigit(p)) ++p;
    }
    if (p < EndPos && (Source.GetChar(p) == 'e' || Source.GetChar(p) == 'E')) {
      ++p;
      if (p < EndPos && (Source.GetChar(p) == '+' || Source.GetChar(p) == '-')) ++p;
      if (!isDigit(p)) {
        // Set before the error so that the reported position lies behind the incomplete exponent,
        // as in "2e+".
        Token.End = p;
        SetError(ce_InvalidNumber, "");
        return;
      }
      while (isDigit(p)) ++p;
    }
    Token.End = p;
  } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
    // Dots belong to names, so "a.b" reaches the callback as one name.
    TokenKind = 3;
    while (p < EndPos && isNameChar(Source.GetChar(p))) ++p;
    Token.End = p;
  } else {
    TokenKind = 0;
    ++p;
    // One whole character, also when it takes several bytes.
    while (p < EndPos && (Source.GetChar(p) & 0xC0) == 0x80) ++p;
    Token.End = p;
  }
}

// False once an error is set, which also ends the operator loops of the callers.
bool TExpressionParser::IsOp(char c) const {
  return ErrCode == 0 && TokenKind == 1 && Source.GetChar(Token.Start) == uint8_t(c);
}

// The operator is emitted right after its right operand, which makes equal operators group from
// the left: 7 - 2 - 1 becomes 5 - 1 = 4. ParseMul works the same way one level below and so binds
// tighter.
void TExpressionParser::ParseSum() {
  ParseMul();
  while (IsOp('+') || IsOp('-')) {
    const char op = char(Source.GetChar(Token.Start));
    NextToken();
    ParseMul();
    if (ErrCode != 0) return;
    PushOpChar(op);
  }
}

void TExpressionParser::ParseMul() {
  ParseOper();
  while (IsOp('*') || IsOp('/')) {
    const char op = char(Source.GetChar(Token.Start));
    NextToken();
    ParseOper();
    if (ErrCode != 0) return;
    PushOpChar(op);
  }
}

// Signs are read in a run and only an odd number of minuses negates, so "--3" is 3. The negation
// is emitted behind the operand, before any surrounding * or /.
void TExpressionParser::ParseOper() {
  int32_t minus = 0;
  while (IsOp('+') || IsOp('-')) {
    if (Source.GetChar(Token.Start) == '-') ++minus;
    NextToken();
  }
  if (ErrCode != 0) return;
  if (IsOp('(')) {
    NextToken();
    ParseSum();
    if (ErrCode != 0) return;
    if (!IsOp(')')) {
      SetError(ce_Expected, "Operator or \")\"");
      return;
    }
    NextToken();
  } else {
    ParseExpr();
  }
  if (ErrCode == 0 && (minus & 1)) PushOpChar('~');
}

void TExpressionParser::ParseExpr() {
  if (ErrCode != 0) return;
  if (TokenKind == 2) {
    const auto bytes = Source.Bytes();
    const char* first = reinterpret_cast<const char*>(bytes.data()) + Token.Start;
    const char* last = reinterpret_cast<const char*>(bytes.data()) + Token.End;
    double value = 0;
    // from_chars takes '.' as the decimal point whatever the locale, and the text needs no
    // terminating zero.
    const auto r = std::from_chars(first, last, value);
    ORV_ASSERT(r.ec == std::errc() && r.ptr == last, "Invalid number");
    Emit(cc_Load, value);
    NextToken();
  } else if (TokenKind == 3) {
    ParseFunc();
  } else {
    SetError(ce_Expected, "Expression");
  }
}

void TExpressionParser::ParseFunc() {
  const int32_t nameStart = Token.Start;
  const int32_t nameLen = Token.End - Token.Start;
  TRef<TCalcFunc> func;
  // The callback is asked first, so a caller's name hides a built-in of the same name.
  if (OnFindFunc) func = OnFindFunc(Source, nameStart, nameLen);
  if (!func) func = FindMathFuncEx(Source, nameStart, nameLen);
  if (!func) {
    // Raised before NextToken, so the error position is the end of the unknown name.
    SetError(ce_Unknown, std::string_view(reinterpret_cast<const char*>(Source.Bytes().data()) + nameStart,
                                          size_t(nameLen)));
    return;
  }
  NextToken();
  // A function without parameters is written without parentheses: after "Pi" a "(" is left over
  // and ends as a missing operator.
  const int32_t n = func->ParamCount;
  // Position of the first command of each argument, and one past the last.
  std::vector<int32_t> argStart;
  if (n > 0) {
    if (!IsOp('(')) {
      SetError(ce_Expected, "(");
      return;
    }
    NextToken();
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) {
        if (!IsOp(',')) {
          SetError(ce_Expected, ",");
          return;
        }
        NextToken();
      }
      // An argument may compile to many commands, so where each begins has to be noted before it
      // is parsed.
      argStart.push_back(Cmds.Count);
      ParseSum();
      if (ErrCode != 0) return;
    }
    if (!IsOp(')')) {
      SetError(ce_Expected, ")");
      return;
    }
    NextToken();
    if (ErrCode != 0) return;
  }
  argStart.push_back(Cmds.Count);
  // Trailing arguments that compiled to one "load" each.
  int32_t constCount = 0;
  // Counted from the last argument back to the first that isn't constant. With x resolved to a
  // call, QSplineGraph(x, 0.4, 0, 0.6, 1) gives 4.
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t s = argStart[size_t(i)];
    if (argStart[size_t(i + 1)] - s == 1 && Cmds.Items[size_t(s)].Code == cc_Load)
      ++constCount;
    else
      break;
  }
  // With every argument constant the function runs now and its result replaces the call. This
  // includes functions without parameters, where both counts are 0: Pi becomes a "load".
  // Optimizable must therefore be false for a function whose value changes between calls.
  if (func->Optimizable && constCount == n) {
    TCalcStack stack;
    for (int32_t i = Cmds.Count - n; i < Cmds.Count; ++i) stack.Push(Cmds.Items[size_t(i)].Value);
    try {
      func->Exec(stack);
    } catch (...) {
      // Reported as the expression's call error.
      const int32_t end = Token.Start > nameStart ? Token.Start : Token.End;
      SetError(ce_CallError,
               std::string_view(reinterpret_cast<const char*>(Source.Bytes().data()) + nameStart,
                                size_t(end - nameStart)));
      return;
    }
    for (int32_t i = 0; i < n; ++i) DropAt(Cmds.Count - 1);
    Emit(cc_Load, stack.Top);
    return;
  }
  if (constCount > 0) {
    TCalcStack stack;
    // Only the trailing constants are pushed, the last one on Top; CanOptimize may pop them, as
    // the stack is a scratch copy.
    for (int32_t i = Cmds.Count - constCount; i < Cmds.Count; ++i) stack.Push(Cmds.Items[size_t(i)].Value);
    TRef<TCalcFunc> replacement;
    if (func->CanOptimize(stack, replacement) && replacement) {
      ORV_ASSERT(replacement->ParamCount < n, "Replacement takes as many arguments");
      // Only loads of constants may be dropped, and the arguments left must match what the
      // replacement takes. Pow(x, 2) has n = 2 and one constant; Sqr takes 1, so one load goes and
      // x stays as its argument.
      if (replacement->ParamCount < n && n - replacement->ParamCount <= constCount) {
        for (int32_t i = replacement->ParamCount; i < n; ++i) DropAt(Cmds.Count - 1);
        EmitCall(std::move(replacement));
        return;
      }
    }
  }
  EmitCall(std::move(func));
}

void TExpressionParser::TraceLast() {
  if (!DBGLOG) return;
  if (Cmds.Count == 0) {
    Trace("--nocmd--");
    return;
  }
  const TCalcCmd& c = Cmds.Items[size_t(Cmds.Count - 1)];
  std::string text = CmdCode2Str(c.Code);
  if (c.Code >= cc_Call) {
    const TByteString& name = c.Func->Name;
    text += ' ';
    if (name.IsEmpty())
      text += "???";
    else
      text.append(name.Bytes().begin(), name.Bytes().end());
  } else if (HasConst(c.Code)) {
    text += ' ';
    text += NumText(c.Value);
  }
  Trace(text);
}

void TExpressionParser::Emit(int32_t code, double value) {
  Cmds.Add(code, value);
  TraceLast();
}

void TExpressionParser::EmitCall(TRef<TCalcFunc> func) {
  Cmds.AddCall(std::move(func));
  TraceLast();
}

void TExpressionParser::DropAt(int32_t i) {
  ORV_ASSERT(i >= 0 && i < Cmds.Count, "Calc command removal beyond the program");
  if (!Cmds.Delete(i)) return;
  // Count has already shrunk, so this is the number of commands that stood behind the removed one.
  const int32_t distance = Cmds.Count - i;
  if (distance == 0)
    Trace("/drop");
  else
    Trace(std::string("/drop(").append(std::to_string(distance)).append(")"));
}

// Finds the first command of the operand that ends at last by walking back until the values needed
// are covered. For call(0), call(0), mul, need goes from 1 to 2 at mul, then 1, then 0 at index 0.
int32_t TExpressionParser::OperandStart(int32_t last) const {
  int32_t need = 1;
  for (int32_t j = last; j >= 0; --j) {
    need += StackOperands(Cmds.Items[size_t(j)].Code) - 1;
    if (need == 0) return j;
  }
  ORV_ASSERT_FAIL("Calc operand beyond the program");
  return 0;
}

void TExpressionParser::PushOpChar(char op) {
  if (ErrCode != 0) return;
  const int32_t n = Cmds.Count;
  // A "load" takes nothing from the stack, so if it ends an operand it is the whole operand.
  const bool bConst = n > 0 && Cmds.Items[size_t(n - 1)].Code == cc_Load;
  const double b = bConst ? Cmds.Items[size_t(n - 1)].Value : 0;
  int32_t aLast = -1;
  bool aConst = false;
  double a = 0;
  if (op != '~' && n > 0) {
    // The left operand ends just before the right one starts. The unary '~' has no left operand
    // and skips this.
    aLast = OperandStart(n - 1) - 1;
    aConst = aLast >= 0 && Cmds.Items[size_t(aLast)].Code == cc_Load;
    if (aConst) a = Cmds.Items[size_t(aLast)].Value;
  }
  auto replaceBoth = [&](double v) {
    // Both operands are single loads here, so they are the last two commands; the later one goes
    // first to keep the other index valid.
    DropAt(n - 1);
    DropAt(n - 2);
    Emit(cc_Load, v);
  };
  switch (op) {
    case '*':
      if (aConst && bConst)
        replaceBoth(a * b);
      else if (bConst) {
        DropAt(n - 1);
        MulC(b);
      } else if (aConst) {
        // Removing the left "load" leaves the right operand's result in Top, and the product
        // doesn't depend on the order. The drop must come first, since MulC looks at the last
        // command.
        DropAt(aLast);
        MulC(a);
      } else
        Emit(cc_Mul, 0);
      break;
    case '+':
      if (aConst && bConst)
        replaceBoth(a + b);
      else if (bConst) {
        DropAt(n - 1);
        AddC(b);
      } else if (aConst) {
        DropAt(aLast);
        AddC(a);
      } else
        Emit(cc_Add, 0);
      break;
    case '-':
      if (aConst && bConst)
        replaceBoth(a - b);
      else if (bConst) {
        DropAt(n - 1);
        // Subtracting a constant is adding its negative, so x - 3 can merge with an addition
        // before it.
        AddC(-b);
      } else if (aConst) {
        DropAt(aLast);
        // The order matters here, so 5 - x becomes x followed by "csub 5".
        Emit(cc_CSub, a);
      } else
        Emit(cc_Sub, 0);
      break;
    case '/':
      if (bConst && b == 0) {
        SetError(ce_DivByZero, "");
      } else if (aConst && bConst)
        replaceBoth(a / b);
      else if (bConst) {
        DropAt(n - 1);
        // x / 4 becomes "mulc 0.25", which can merge with other factors.
        MulC(1 / b);
      } else if (aConst) {
        DropAt(aLast);
        Emit(cc_CDiv, a);
      } else
        Emit(cc_Div, 0);
      break;
    case '~':
      if (bConst) {
        DropAt(n - 1);
        Emit(cc_Load, -b);
      } else
        Emit(cc_Neg, 0);
      break;
    default:
      Trace(std::string("unknown operator ") + op);
      SetError(ce_Unknown, "");
      break;
  }
}

// Multiplies the value on Top by x, merging with the command that produced it. After "neg" the
// factor changes sign; (12 / v) * 2 becomes "cdiv 24", and v * 2 * 3 becomes "mulc 6".
void TExpressionParser::MulC(double x) {
  int32_t code = cc_MulC;
  if (Cmds.Count > 0) {
    const TCalcCmd last = Cmds.Items[size_t(Cmds.Count - 1)];
    if (last.Code == cc_Neg) {
      DropAt(Cmds.Count - 1);
      x = -x;
    } else if (last.Code == cc_MulC || last.Code == cc_CDiv) {
      DropAt(Cmds.Count - 1);
      code = last.Code;
      x *= last.Value;
    }
  }
  // A factor within 1e-8 of 1 counts as 1 and needs no command. This holds only for "mulc": "cdiv
  // 1" is still a reciprocal.
  if (code == cc_MulC && std::fabs(x - 1) < 1e-8) {
    Trace("(mulc 1 \\drop)");
    return;
  }
  if (code == cc_MulC && std::fabs(x + 1) < 1e-8) {
    Emit(cc_Neg, 0);
    return;
  }
  Emit(code, x);
}

// Adds x to the value on Top, merging where it can. -v + 3 becomes "csub 3", and (5 - v) + 2
// becomes "csub 7".
void TExpressionParser::AddC(double x) {
  int32_t code = cc_AddC;
  if (Cmds.Count > 0) {
    const TCalcCmd last = Cmds.Items[size_t(Cmds.Count - 1)];
    if (last.Code == cc_Neg) {
      DropAt(Cmds.Count - 1);
      code = cc_CSub;
    } else if (last.Code == cc_AddC || last.Code == cc_CSub) {
      DropAt(Cmds.Count - 1);
      code = last.Code;
      x += last.Value;
    }
  }
  if (std::fabs(x) < 1e-8) {
    if (code == cc_AddC) {
      Trace("(addc 0 \\drop)");
      return;
    }
    // A "csub" of 0 still negates, so it can't be dropped: (5 - v) - 5 is -v.
    Emit(cc_Neg, 0);
    return;
  }
  Emit(code, x);
}

// A constant text is answered without a run. Empty text counts as an error, and value is written
// only on success.
bool Calc(std::u16string_view text, double& value) {
  TExpressionParser parser;
  if (parser.ParseStr(text) != 0) return false;
  if (parser.GetResult(value)) return true;
  TCalcStack stack;
  if (!parser.Cmds.Exec(stack)) return false;
  value = stack.Top;
  return true;
}

}  // namespace orv
