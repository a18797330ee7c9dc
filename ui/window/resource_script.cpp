/*
 * Turns resource script text into icon and dialog records. ParseResourceScript empties the result
 * and runs a Parser, which pulls tokens from a Lexer one at a time and keeps the next unread one.
 * Its parsing methods check that token, take its value and move on, returning false at the first
 * problem. The reason waits in problem_ on the way out and is given a line number once, in Fail.
 * Style and id names are looked up in kNames, and a record is added to the script only when it has
 * been read completely.
 */
#include "ui/window/resource_script.h"

#include <cctype>
#include <limits>
#include <utility>

#include "ui/window/styles.h"

namespace ui {
namespace {

// `line` is where the token starts, which error messages report; `number` has meaning only for
// Number, `text` only for Name and String.
struct Token {
  enum class Kind { End, Number, Name, String, Comma, Bar };
  Kind kind = Kind::End;
  std::string text;  // the name, or the string's value
  std::uint32_t number = 0;
  int line = 1;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // False on a malformed token; `error` says why.
  bool Next(Token& token, std::string& error) {
    SkipBlanks();
    token = Token{};
    // Set before the token is read, so a malformed token is still reported at its own line.
    token.line = line_;
    if (pos_ >= text_.size()) return true;
    const char c = text_[pos_];
    if (c == ',') {
      ++pos_;
      token.kind = Token::Kind::Comma;
      return true;
    }
    if (c == '|') {
      ++pos_;
      token.kind = Token::Kind::Bar;
      return true;
    }
    if (c == '"') return ReadString(token, error);
    if (std::isdigit(static_cast<unsigned char>(c))) return ReadNumber(token, error);
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const std::size_t start = pos_;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
        ++pos_;
      }
      token.kind = Token::Kind::Name;
      token.text = std::string(text_.substr(start, pos_ - start));
      return true;
    }
    error = std::string("unexpected character '") + c + "'";
    return false;
  }

 private:
  void SkipBlanks() {
    // Blanks leave this true, so indented '#' lines are skipped as well; a '#' after a token on
    // its line is left for Next to reject.
    bool lineStart = pos_ == 0 || text_[pos_ - 1] == '\n';
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
        lineStart = true;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#' && lineStart) {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        pos_ += 2;
        while (pos_ < text_.size() && text_.substr(pos_, 2) != "*/") {
          // The newline branch above does not see these, so they are counted here to keep later
          // line numbers right.
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        // A comment that is never closed runs to the end of the text without an error.
        pos_ = pos_ + 2 > text_.size() ? text_.size() : pos_ + 2;
      } else {
        return;
      }
    }
  }

  bool ReadString(Token& token, std::string& error) {
    ++pos_;  // the opening quote
    token.kind = Token::Kind::String;
    for (;;) {
      if (pos_ >= text_.size() || text_[pos_] == '\n') {
        error = "string without its closing quote";
        return false;
      }
      const char c = text_[pos_++];
      if (c == '"') {
        if (pos_ < text_.size() && text_[pos_] == '"') {  // "" is one quote
          token.text += '"';
          ++pos_;
          continue;
        }
        return true;
      }
      if (c != '\\') {
        token.text += c;
        continue;
      }
      // A backslash at the very end goes back to the loop's first test, which reports the missing
      // quote.
      if (pos_ >= text_.size()) continue;
      const char escaped = text_[pos_++];
      switch (escaped) {
        case 'n': token.text += '\n'; break;
        case 't': token.text += '\t'; break;
        case '\\': token.text += '\\'; break;
        case '"': token.text += '"'; break;
        default:
          error = std::string("unknown escape \\") + escaped;
          return false;
      }
    }
  }

  bool ReadNumber(Token& token, std::string& error) {
    const std::size_t start = pos_;
    int base = 10;
    // Only the prefix 0x or 0X changes the base: "010" is ten, not eight.
    if (text_.substr(pos_, 2) == "0x" || text_.substr(pos_, 2) == "0X") {
      base = 16;
      pos_ += 2;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size()) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (digit < 0) break;
      value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
      // Testing after each digit keeps the value below 2^32 before the next multiplication by at
      // most 16, so 64 bits cannot overflow.
      if (value > std::numeric_limits<std::uint32_t>::max()) {
        error = "number too large";
        return false;
      }
      ++pos_;
      ++digits;
    }
    // An L suffix is accepted and ignored: "0x80L" is 128.
    if (pos_ < text_.size() && (text_[pos_] == 'L' || text_[pos_] == 'l')) ++pos_;
    // Rejects a bare "0x", and letters run onto a number as in "12ab", which would otherwise split
    // into a number and a name.
    if (digits == 0 ||
        (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_])))) {
      error = "malformed number '" + std::string(text_.substr(start, pos_ + 1 - start)) + "'";
      return false;
    }
    token.kind = Token::Kind::Number;
    token.number = static_cast<std::uint32_t>(value);
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

class Parser {
 public:
  Parser(std::string_view text, TResourceScript& script) : lexer_(text), script_(script) {}

  bool Parse(std::string& error) {
    // Loads the first token; from here on token_ is the next one not yet consumed.
    if (!Advance()) return Fail(error);
    while (token_.kind != Token::Kind::End) {
      std::uint32_t id = 0;
      if (!Number(id)) return Fail(error);
      // Kept because Name moves on to the next token, which may lie on a later line than the
      // keyword being rejected.
      const int kindLine = token_.line;
      std::string kind;
      if (!Name(kind)) return Fail(error);
      if (kind == "ICON") {
        TIconResource icon;
        icon.Id = static_cast<int>(id);
        if (!String(icon.FileName)) return Fail(error);
        script_.Icons.push_back(std::move(icon));
      } else if (kind == "DIALOG") {
        if (!Dialog(static_cast<int>(id))) return Fail(error);
      } else {
        problem_ = "resource kind " + kind + " is not supported";
        problemLine_ = kindLine;
        return Fail(error);
      }
    }
    return true;
  }

 private:
  bool Fail(std::string& error) const {
    const int line = problemLine_ > 0 ? problemLine_ : token_.line;
    error = "line " + std::to_string(line) + ": " + problem_;
    return false;
  }

  bool Advance() { return lexer_.Next(token_, problem_); }

  // On success the token has already been replaced, so callers copy its text or number before
  // calling this. A failure can come from the wrong kind here or from a malformed following token;
  // both leave their reason in problem_.
  bool Expect(Token::Kind kind, const char* what) {
    if (token_.kind != kind) {
      problem_ = std::string("expected ") + what;
      return false;
    }
    return Advance();
  }

  bool Number(std::uint32_t& value) {
    value = token_.number;
    return Expect(Token::Kind::Number, "a number");
  }

  bool Int(int& value) {
    std::uint32_t raw = 0;
    if (!Number(raw)) return false;
    // Tokens go up to 2^32 - 1, beyond the range of int; a minus sign is not a token, so negatives
    // cannot occur.
    if (raw > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
      problem_ = "number out of range";
      return false;
    }
    value = static_cast<int>(raw);
    return true;
  }

  bool Name(std::string& name) {
    name = token_.text;
    return Expect(Token::Kind::Name, "a keyword");
  }

  bool String(std::string& text) {
    text = token_.text;
    return Expect(Token::Kind::String, "a quoted string");
  }

  bool Comma() { return Expect(Token::Kind::Comma, "','"); }

  // A number or symbolic name, as an operand of "|".
  bool Operand(std::uint32_t& value) {
    if (token_.kind == Token::Kind::Number) return Number(value);
    if (token_.kind != Token::Kind::Name) {
      problem_ = "expected a number or a style name";
      return false;
    }
    const std::optional<std::uint32_t> known = StyleValue(token_.text);
    if (!known) {
      problem_ = "unknown name " + token_.text;
      return false;
    }
    value = *known;
    return Advance();
  }

  // operand { "|" operand }, with "NOT operand" clearing bits.
  bool Expression(std::uint32_t& value) {
    // Starting from 0, a repeated STYLE replaces the earlier one instead of adding to it.
    value = 0;
    for (;;) {
      bool negate = false;
      if (token_.kind == Token::Kind::Name && token_.text == "NOT") {
        negate = true;
        if (!Advance()) return false;
      }
      std::uint32_t operand = 0;
      if (!Operand(operand)) return false;
      // Works from left to right, so NOT clears only bits set before it: 5 | NOT 1 gives 4, but
      // NOT 1 | 5 gives 5.
      value = negate ? (value & ~operand) : (value | operand);
      if (token_.kind != Token::Kind::Bar) return true;
      if (!Advance()) return false;
    }
  }

  bool Rect(int& x, int& y, int& width, int& height) {
    return Int(x) && Comma() && Int(y) && Comma() && Int(width) && Comma() && Int(height);
  }

  bool Dialog(int id) {
    TDialogTemplate dialog;
    dialog.Id = id;
    if (!Rect(dialog.X, dialog.Y, dialog.Width, dialog.Height)) return false;
    // Header statements may come in any order, and a repeated one overrides the last. Text that
    // ends before BEGIN fails in Name, so the loop ends.
    for (;;) {
      std::string keyword;
      if (!Name(keyword)) return false;
      if (keyword == "STYLE") {
        if (!Expression(dialog.Style)) return false;
      } else if (keyword == "CAPTION") {
        if (!String(dialog.Caption)) return false;
      } else if (keyword == "FONT") {
        if (!Int(dialog.FontPointSize) || !Comma() || !String(dialog.FontName)) return false;
      } else if (keyword == "BEGIN") {
        break;
      } else {
        problem_ = "dialog statement " + keyword + " is not supported";
        return false;
      }
    }
    for (;;) {
      std::string keyword;
      if (!Name(keyword)) return false;
      if (keyword == "END") break;
      if (keyword != "CONTROL") {
        problem_ = "control statement " + keyword + " is not supported; use CONTROL";
        return false;
      }
      TControlTemplate control;
      std::uint32_t controlId = 0;
      // The id goes through Operand, so names such as IDOK work, but it takes no "|" expression as
      // the style does.
      if (!String(control.Text) || !Comma() || !Operand(controlId) || !Comma() ||
          !String(control.ClassName) || !Comma() || !Expression(control.Style) || !Comma() ||
          !Rect(control.X, control.Y, control.Width, control.Height)) {
        return false;
      }
      control.Id = static_cast<int>(controlId);
      dialog.Controls.push_back(std::move(control));
    }
    // Reached only after END, so a dialog cut short by an error is not added.
    script_.Dialogs.push_back(std::move(dialog));
    return true;
  }

  Lexer lexer_;
  TResourceScript& script_;
  Token token_;
  std::string problem_;
  int problemLine_ = 0;  // when the problem is not at the current token
};

struct NamedValue {
  std::string_view name;
  std::uint32_t value;
};

// Holds ids and style bits in one list, so Operand accepts either wherever it is used. A name
// missing here makes the script fail with "unknown name".
constexpr NamedValue kNames[] = {
    {"IDOK", static_cast<std::uint32_t>(kIdOk)},
    {"IDCANCEL", static_cast<std::uint32_t>(kIdCancel)},
    {"WS_OVERLAPPED", kWsOverlapped},
    {"WS_POPUP", kWsPopup},
    {"WS_CHILD", kWsChild},
    {"WS_VISIBLE", kWsVisible},
    {"WS_DISABLED", kWsDisabled},
    {"WS_CLIPSIBLINGS", kWsClipSiblings},
    {"WS_CLIPCHILDREN", kWsClipChildren},
    {"WS_CAPTION", kWsCaption},
    {"WS_BORDER", kWsBorder},
    {"WS_DLGFRAME", kWsDlgFrame},
    {"WS_VSCROLL", kWsVScroll},
    {"WS_HSCROLL", kWsHScroll},
    {"WS_SYSMENU", kWsSysMenu},
    {"WS_THICKFRAME", kWsThickFrame},
    {"WS_GROUP", kWsGroup},
    {"WS_TABSTOP", kWsTabStop},
    {"WS_MINIMIZEBOX", kWsMinimizeBox},
    {"WS_MAXIMIZEBOX", kWsMaximizeBox},
    {"DS_MODALFRAME", kDsModalFrame},
    {"DS_SETFONT", kDsSetFont},
    {"DS_3DLOOK", kDs3dLook},
    {"BS_PUSHBUTTON", kBsPushButton},
    {"BS_DEFPUSHBUTTON", kBsDefPushButton},
    {"BS_LEFT", kBsLeft},
    {"BS_RIGHT", kBsRight},
    {"BS_CENTER", kBsCenter},
    {"ES_LEFT", kEsLeft},
    {"ES_CENTER", kEsCenter},
    {"ES_RIGHT", kEsRight},
    {"ES_AUTOHSCROLL", kEsAutoHScroll},
    {"ES_READONLY", kEsReadOnly},
    {"SS_LEFT", kSsLeft},
    {"SS_CENTER", kSsCenter},
    {"SS_RIGHT", kSsRight},
    {"SS_SUNKEN", kSsSunken},
};

}  // namespace

// Matches the exact spelling, including case.
std::optional<std::uint32_t> StyleValue(std::string_view name) {
  for (const NamedValue& entry : kNames) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

bool ParseResourceScript(std::string_view text, TResourceScript& script, std::string& error) {
  // Clears the results of an earlier parse. After a failure the script still holds the resources
  // completed before the error, so only the return value tells whether it is whole.
  script = TResourceScript{};
  Parser parser(text, script);
  return parser.Parse(error);
}

// Returns the first match when ids repeat; the pointer leads into Dialogs and must not outlive
// this script.
const TDialogTemplate* TResourceScript::FindDialog(int id) const {
  for (const TDialogTemplate& dialog : Dialogs) {
    if (dialog.Id == id) return &dialog;
  }
  return nullptr;
}

const TIconResource* TResourceScript::FindIcon(int id) const {
  for (const TIconResource& icon : Icons) {
    if (icon.Id == id) return &icon;
  }
  return nullptr;
}

}  // namespace ui
