/*
 * Runs one saved settings line against a filter's script methods. LineReader turns the text into a
 * ScriptCall without needing a filter, and reports mistakes as UsageError with a column.
 * runScriptCall then finds the method in the filter's table, lets bind try its overloads in turn
 * and calls the first that fits through MethodInterpreter; failures there are HostError. Converted
 * strings are not copied: the values point into the ScriptCall and into a vector of pointers, so
 * both must stay unchanged until the method returns.
 */
#include "tools/vdhost/script_line.h"

#include <charconv>
#include <csetjmp>
#include <cstring>
#include <limits>

#include "tools/vdhost/host_error.h"

namespace {

constexpr char instancePrefix[] = "VirtualDub.video.filters.instance[";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameCharacter(char c) {
  return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A reader that moves through the line once, with at_ as the next unread character and as the
// column that fail reports. It keeps only a reference, so the line must outlive it.
class LineReader {
 public:
  explicit LineReader(const std::string& line) : line_(line) {}

  ScriptCall call() {
    skipInstancePrefix();
    ScriptCall call;
    call.method = name();
    expect('(');
    // An empty list is settled here, because after this point an argument is required: "Config()"
    // is accepted but "Config(1,)" is not.
    if (!accept(')')) {
      do {
        call.arguments.push_back(argument());
      } while (accept(','));
      expect(')');
    }
    // The semicolon is optional, but nothing except blanks may follow it, so a line holds exactly
    // one call.
    accept(';');
    skipSpace();
    if (at_ != line_.size()) fail("unexpected text after the call");
    return call;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw UsageError("--script: " + why + " at column " + std::to_string(at_ + 1) + " of '" +
                     line_ + "'");
  }

  void skipSpace() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
  }
  // The zero returned at the end of the line matches none of the characters the grammar asks for,
  // so callers need no separate end test.
  char peek() {
    skipSpace();
    return at_ < line_.size() ? line_[at_] : '\0';
  }
  // Blanks are skipped even when the character is refused, so a following error names the column
  // of the next visible character.
  bool accept(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  void expect(char c) {
    if (!accept(c)) fail(std::string("expected '") + c + "'");
  }

  void skipInstancePrefix() {
    skipSpace();
    // The prefix is optional and must match without inner blanks. Its instance number has to be
    // there but is then dropped, as the call goes to the activation the caller supplies.
    if (line_.compare(at_, std::strlen(instancePrefix), instancePrefix) != 0) return;
    at_ += std::strlen(instancePrefix);
    const std::size_t digits = at_;
    while (at_ < line_.size() && isDigit(line_[at_])) ++at_;
    if (at_ == digits) fail("expected the instance's number");
    expect(']');
    expect('.');
  }

  std::string name() {
    skipSpace();
    const std::size_t begin = at_;
    while (at_ < line_.size() && isNameCharacter(line_[at_])) ++at_;
    if (at_ == begin || isDigit(line_[begin])) fail("expected a method name");
    return line_.substr(begin, at_ - begin);
  }

  ScriptArgument argument() {
    // The recursion allows repeated signs: "--5" is negated twice and gives 5.
    if (accept('-')) return negated(argument());
    const char c = peek();
    if (c == '"') return text();
    if (isDigit(c)) return number();
    fail("expected a number or a string");
  }

  ScriptArgument negated(ScriptArgument value) {
    if (value.type == ScriptValue::stringType) fail("a string cannot be negated");
    if (value.type == ScriptValue::doubleType) {
      value.real = -value.real;
    } else {
      // The type chosen from the digits is kept. For -2147483648 the digits 2147483648 make a
      // longType, so the negated value is still refused by an 'i' parameter.
      value.integer = -value.integer;
    }
    return value;
  }

  ScriptArgument text() {
    ++at_;  // the opening quote
    ScriptArgument value;
    value.type = ScriptValue::stringType;
    while (at_ < line_.size() && line_[at_] != '"') {
      // The character after a backslash is taken as it stands: an escaped quote does not end the
      // string, and \n gives the letter n, not a line break.
      if (line_[at_] == '\\' && at_ + 1 < line_.size()) ++at_;
      value.text += line_[at_++];
    }
    if (at_ == line_.size()) fail("the string does not end");
    ++at_;
    return value;
  }

  ScriptArgument number() {
    // This looks ahead without moving at_, since the character after the digits decides how they
    // are read: "4.00" is real, "0x1F" is 31, "017" is octal 15 and a single "0" is decimal. The
    // test for a real number comes first, so that "0.5" is not taken for octal.
    std::size_t end = at_;
    while (end < line_.size() && isDigit(line_[end])) ++end;
    if (end < line_.size() && (line_[end] == '.' || line_[end] == 'e' || line_[end] == 'E')) {
      return real();
    }
    if (line_[at_] == '0' && end < line_.size() && (line_[end] == 'x' || line_[end] == 'X')) {
      at_ = end + 1;
      return integer(16);
    }
    if (line_[at_] == '0' && end > at_ + 1) {
      ++at_;
      return integer(8);
    }
    return integer(10);
  }

  ScriptArgument real() {
    ScriptArgument value;
    value.type = ScriptValue::doubleType;
    const char* begin = line_.data() + at_;
    // from_chars ignores the C library's locale, so "4.00" reads the same when --locale has chosen
    // one with a decimal comma.
    const std::from_chars_result read =
        std::from_chars(begin, line_.data() + line_.size(), value.real);
    if (read.ec != std::errc()) fail("a number out of range");
    at_ += static_cast<std::size_t>(read.ptr - begin);
    return value;
  }

  ScriptArgument integer(int base) {
    ScriptArgument value;
    value.type = ScriptValue::intType;
    const char* begin = line_.data() + at_;
    const std::from_chars_result read =
        std::from_chars(begin, line_.data() + line_.size(), value.integer, base);
    // The two failures are told apart: too many digits for the integer, or no digit at all, as
    // after a bare "0x" or in "08", where 8 is not octal.
    if (read.ec == std::errc::result_out_of_range) fail("a number out of range");
    if (read.ec != std::errc()) fail("expected digits");
    at_ += static_cast<std::size_t>(read.ptr - begin);
    // 2147483647 is still an int, while 2147483648 becomes a long.
    if (value.integer > std::numeric_limits<std::int32_t>::max())
      value.type = ScriptValue::longType;
    return value;
  }

  const std::string& line_;
  std::size_t at_ = 0;
};

const char* typeName(ScriptValue::Type type) {
  switch (type) {
    case ScriptValue::intType:
      return "int";
    case ScriptValue::longType:
      return "long";
    case ScriptValue::doubleType:
      return "double";
    case ScriptValue::stringType:
      return "string";
    default:
      return "void";
  }
}

// The value as an argument of type `letter`, or false when it does not convert.
bool convert(const ScriptArgument& argument, char letter, ScriptValue& value, char*& text) {
  const ScriptValue::Type type = argument.type;
  value = ScriptValue{};
  // Numbers only widen: an int may become a long or a double and a long may become a double, but
  // 4.00 is refused for 'i' and 'l'. This is what lets bind tell overloads apart.
  switch (letter) {
    case 'i':
      if (type != ScriptValue::intType) return false;
      value.type = ScriptValue::intType;
      value.asInt = static_cast<std::int32_t>(argument.integer);
      return true;
    case 'l':
      if (type != ScriptValue::intType && type != ScriptValue::longType) return false;
      value.type = ScriptValue::longType;
      value.asLong = argument.integer;
      return true;
    case 'd':
      if (type == ScriptValue::stringType) return false;
      value.type = ScriptValue::doubleType;
      value.asDouble =
          type == ScriptValue::doubleType ? argument.real : static_cast<double>(argument.integer);
      return true;
    // 'v' accepts an argument of whatever type and passes that type on, while 's' takes strings
    // alone.
    case 's':
    case 'v':
      if (letter == 's' && type != ScriptValue::stringType) return false;
      value.type = type;
      if (type == ScriptValue::stringType) {
        // A string is passed as a pointer to a pointer: text is a slot in bind's vector, and the
        // slot points at the characters held by the ScriptCall.
        text = const_cast<char*>(argument.text.c_str());
        value.asString = &text;
      } else if (type == ScriptValue::doubleType) {
        value.asDouble = argument.real;
      } else if (type == ScriptValue::longType) {
        value.asLong = argument.integer;
      } else {
        value.asInt = static_cast<std::int32_t>(argument.integer);
      }
      return true;
    default:
      return false;
  }
}

// The values for this overload, or false when its types do not take them.
bool bind(const ScriptFunction& overload, const ScriptCall& call, std::vector<ScriptValue>& values,
          std::vector<char*>& texts) {
  const char* types = overload.argumentTypes == nullptr ? "" : overload.argumentTypes;
  const std::size_t count = std::strlen(types);
  // The first letter does not belong to an argument, so three arguments need four letters and
  // types[1] goes with arguments[0]. An empty or null type string never matches.
  if (count == 0 || count - 1 != call.arguments.size()) return false;
  values.assign(call.arguments.size(), ScriptValue{});
  // All slots must exist before the loop, because convert stores the address of texts[i] in
  // values[i] and a growing vector would move them.
  texts.assign(call.arguments.size(), nullptr);
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    if (!convert(call.arguments[i], types[i + 1], values[i], texts[i])) return false;
  }
  return true;
}

std::string signature(const ScriptCall& call) {
  std::string text = "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::string(typeName(call.arguments[i].type));
  }
  return text + ")";
}

// The editor's interpreter as a method meets it. Its error service does not
// return: the editor's exception leaves through the module's frames without
// running anything of theirs (another compiler's), which a jump back past
// them does as well. A throw of ours could not: the module's own runtime
// knows its frames, ours does not.
class MethodInterpreter final : public ScriptInterpreter {
 public:
  void reserved0() override {}
  void reserved1() override {}
  void reserved2() override {}
  // Codes of zero or less come back as 1, so that call cannot mistake an error for the 0 of its
  // first return from setjmp.
  void scriptError(int code) override { std::longjmp(stop_, code > 0 ? code : 1); }
  void reserved4() override {}
  char** allocateTemporaryString(long) override { return nullptr; }
  void reserved6() override {}

  // Calls the method with nothing of ours between it and the jump back that
  // needs undoing; the code of the script error it raised, or 0.
  int call(ScriptMethodProc method, FilterActivation& activation,
           const std::vector<ScriptValue>& values) {
    // setjmp returns 0 at first, and the method runs; if scriptError jumps, execution resumes here
    // with the error's code. stop_ is valid only until this function returns, so the method must
    // not raise an error later through a saved interpreter pointer.
    const int code = setjmp(stop_);
    if (code != 0) return code;
    method(this, &activation, values.data(), static_cast<int>(values.size()));
    return 0;
  }

 private:
  std::jmp_buf stop_;
};

std::string errorName(int code) {
  switch (code) {
    case ScriptInterpreter::outOfMemory:
      return "OUT_OF_MEMORY";
    case ScriptInterpreter::outOfRange:
      return "FCALL_OUT_OF_RANGE";
    case ScriptInterpreter::invalidType:
      return "FCALL_INVALID_PTYPE";
    case 26:
      return "FCALL_UNKNOWN_STR";
    default:
      return "code " + std::to_string(code);
  }
}

}  // namespace

ScriptCall parseScriptLine(const std::string& line) { return LineReader(line).call(); }

void runScriptCall(const ScriptObject* object, FilterActivation& activation,
                   const ScriptCall& call) {
  const ScriptFunction* entry = object == nullptr ? nullptr : object->functions;
  // An entry with a null function ends the table. Unnamed entries are passed over before the
  // comparison, since a std::string must not be compared with a null pointer.
  while (entry != nullptr && entry->function != nullptr &&
         (entry->name == nullptr || call.method != entry->name)) {
    ++entry;
  }
  // A filter without a script object or function table ends here too, with the same message as an
  // unknown method.
  if (entry == nullptr || entry->function == nullptr) {
    throw HostError("script error: the filter has no method '" + call.method + "'");
  }
  // Both vectors live outside MethodInterpreter::call, so they outlast the method and a jump out
  // of it skips none of their destructors.
  std::vector<ScriptValue> values;
  std::vector<char*> texts;
  // The named entry, then the unnamed overloads that follow it.
  for (const ScriptFunction* overload = entry;
       overload->function != nullptr && (overload == entry || overload->name == nullptr);
       ++overload) {
    // The first fit wins, not the closest: if an overload taking 'd' stands before one taking 'i',
    // the argument 1 is passed as a double. Values left by a failed attempt do no harm, as the
    // next bind fills both vectors afresh.
    if (!bind(*overload, call, values, texts)) continue;
    MethodInterpreter interpreter;
    const int error = interpreter.call(overload->function, activation, values);
    if (error == 0) return;
    // Once a method has run and raised an error, the later overloads are not tried, even if they
    // would take the same arguments.
    throw HostError("script error: the filter's " + call.method + signature(call) +
                    " stopped the script: " + errorName(error) + " (" + std::to_string(error) +
                    ")");
  }
  throw HostError("script error: the filter's " + call.method + " does not take " +
                  signature(call));
}
