/*
 * Builds JSON text in one growing string, with a stack of open containers deciding where commas,
 * line breaks and indentation go. Values pass through BeforeValue, keys through KeyText, and
 * containers through Open and Close, so the layout rules sit there. Callers must pair each begin
 * with its end and give a key before each member value; a wrong order goes to Fatal, while a value
 * that JSON cannot hold becomes null and the first such error is kept. Already encoded text is
 * checked in full by RawReader, then replayed through the same functions.
 */
#include "platform/json_writer.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/fatal.h"
#include "platform/go_text.h"
#include "platform/unicode.h"

namespace vantrel {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Appends one rune of the input, starting at s[0], escaped where the output
// needs it, and returns the bytes it took. Quotes, backslashes and controls
// are the caller's business; this handles what both plain and raw strings
// share: HTML-sensitive characters, line and paragraph separators, bad bytes.
size_t AppendSafe(std::string& out, std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) {
    if (c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
    return 1;
  }
  const unicode::DecodedRune r = unicode::DecodeRune(s);
  // The returned width is what moves the callers' loops forward, for an invalid byte as well as
  // for a good rune.
  if (!r.valid) {
    out += "\\ufffd";
  } else if (r.rune == 0x2028 || r.rune == 0x2029) {
    out += r.rune == 0x2028 ? "\\u2028" : "\\u2029";
  } else {
    out.append(s.substr(0, r.width));
  }
  return r.width;
}

// Quotes, backslashes and controls are taken here, before AppendSafe could copy them as plain
// ASCII. An empty text gives just the two quotes.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      s.remove_prefix(1);
    } else if (c < 0x20) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
      s.remove_prefix(1);
    } else {
      s.remove_prefix(AppendSafe(out, s));
    }
  }
  out += '"';
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Checks an encoded value and replays it token by token through the writer,
// so its layout follows the writer's. The check runs over the whole text
// first: an invalid value writes nothing but a null.
class JsonWriter::RawReader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit RawReader(std::string_view text) : text_(text) {}

  // A state machine in place of recursion: want says what may come next and open remembers the
  // enclosing containers, so deep input does not use up the call stack. For {"a":1} want runs
  // through kValue, kKeyOrEnd, kColon, kValue and kCommaOrEnd, and the closing brace empties open.
  Error Check() {
    // The states that allow an immediate end hold only right after an opening bracket. After a
    // comma the plain ones apply, which is what refuses [1,] and {"a":1,}.
    enum class Want { kValue, kValueOrEnd, kKey, kKeyOrEnd, kColon, kCommaOrEnd };
    std::vector<char> open;  // '{' or '[' of the containers entered
    Want want = Want::kValue;
    Token t;
    while (Next(t)) {
      switch (want) {
        case Want::kValueOrEnd:
          if (t.kind == ']') {
            open.pop_back();
            want = Want::kCommaOrEnd;
            break;
          }
          [[fallthrough]];
        case Want::kValue:
          if (t.kind == '{' || t.kind == '[') {
            // Tested before the push, so 10000 open containers pass and the next one is refused.
            if (open.size() >= kMaxDepth) return Error::New("json: raw value nested too deeply");
            open.push_back(t.kind);
            want = t.kind == '{' ? Want::kKeyOrEnd : Want::kValueOrEnd;
          } else if (t.kind == '"' || t.kind == '0') {
            want = Want::kCommaOrEnd;
          } else {
            return Unexpected(t);
          }
          break;
        case Want::kKeyOrEnd:
          if (t.kind == '}') {
            open.pop_back();
            want = Want::kCommaOrEnd;
            break;
          }
          [[fallthrough]];
        case Want::kKey:
          if (t.kind != '"') return Unexpected(t);
          want = Want::kColon;
          break;
        case Want::kColon:
          if (t.kind != ':') return Unexpected(t);
          want = Want::kValue;
          break;
        case Want::kCommaOrEnd:
          // With nothing open the value is complete, so a further token, such as the 2 in "1 2",
          // is refused. This also guards the open.back() calls below.
          if (open.empty()) return Unexpected(t);
          if (t.kind == ',') {
            want = open.back() == '{' ? Want::kKey : Want::kValue;
          } else if (t.kind == (open.back() == '{' ? '}' : ']')) {
            open.pop_back();
          } else {
            return Unexpected(t);
          }
          break;
      }
    }
    // Next returns false both at the end and on a lexical error, so the error has to be looked at
    // before the end is judged.
    if (err_) return err_;
    if (want != Want::kCommaOrEnd || !open.empty()) return Error::New("json: unexpected end of raw value");
    return {};
  }

  // Writes the checked value.
  void Replay(JsonWriter& w) {
    // Check left the position at the end, so reading starts over. Replay relies on that check:
    // in_object is never read or popped while empty.
    pos_ = 0;
    std::vector<bool> in_object;
    bool key_next = false;
    Token t;
    while (Next(t)) {
      switch (t.kind) {
        case '{':
        case '[':
          w.Open(t.kind == '{');
          in_object.push_back(t.kind == '{');
          key_next = t.kind == '{';
          break;
        case '}':
        case ']':
          w.Close(t.kind == '}');
          in_object.pop_back();
          break;
        case ',':
          // The writer places its own commas; this one only tells whether the next string is a
          // member name.
          key_next = in_object.back();
          break;
        case ':':
          break;
        case '"': {
          std::string quoted;
          quoted.reserve(t.text.size());
          quoted += '"';
          std::string_view body = t.text.substr(1, t.text.size() - 2);
          while (!body.empty()) {
            if (body[0] == '\\') {  // an escape stays as it was written
              // Check has made sure of a character after the backslash and of four hex digits
              // after a u, so both lengths lie within body. Copying the escape whole keeps it from
              // being escaped twice.
              const size_t n = body[1] == 'u' ? 6 : 2;
              quoted.append(body.substr(0, n));
              body.remove_prefix(n);
            } else {
              body.remove_prefix(AppendSafe(quoted, body));
            }
          }
          quoted += '"';
          if (key_next) {
            w.KeyText(quoted);
            key_next = false;
          } else {
            w.ValueText(quoted);
          }
          break;
        }
        default:
          w.ValueText(t.text);
      }
    }
  }

 private:
  static constexpr size_t kMaxDepth = 10000;

  struct Token {
    char kind = 0;  // one of {}[]:, '"' for a string, '0' for a number or literal
    std::string_view text;
  };

  Error Unexpected(const Token& t) {
    // The token is already consumed, so its length is taken off to point at its first byte.
    return Errorf("json: invalid character {} in raw value at offset {}", go_text::Quote(t.text.substr(0, 1)),
                  pos_ - t.text.size());
  }

  bool Fail(std::string what) {
    if (!err_) err_ = Errorf("json: {} in raw value at offset {}", what, pos_);
    return false;
  }

  // The next token, or false at the end or on a lexical error (in err_).
  bool Next(Token& t) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    if (pos_ == text_.size()) return false;
    const size_t start = pos_;
    const char c = text_[pos_];
    if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') {
      ++pos_;
      t = {c, text_.substr(start, 1)};
      return true;
    }
    if (c == '"') {
      if (!String()) return false;
      t = {'"', text_.substr(start, pos_ - start)};
      return true;
    }
    if (c == '-' || IsDigit(c)) {
      if (!Number()) return false;
      t = {'0', text_.substr(start, pos_ - start)};
      return true;
    }
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        t = {'0', text_.substr(start, word.size())};
        return true;
      }
    }
    return Fail(fmt::format("invalid character {}", go_text::Quote(text_.substr(pos_, 1))));
  }

  // Starts on the opening quote and stops past the closing one. Bytes from 0x80 up pass unchecked
  // here; Replay deals with invalid UTF-8.
  bool String() {
    ++pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return Fail("control character in string");
      if (c == '\\') {
        if (pos_ + 1 >= text_.size()) break;
        const char e = text_[pos_ + 1];
        if (e == 'u') {
          for (size_t i = 2; i < 6; ++i) {
            if (pos_ + i >= text_.size() || !IsHex(text_[pos_ + i])) return Fail("invalid \\u escape");
          }
          pos_ += 6;
          continue;
        }
        if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) return Fail("invalid escape");
        pos_ += 2;
        continue;
      }
      ++pos_;
    }
    return Fail("unterminated string");
  }

  bool Digits() {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    return pos_ > start || Fail("invalid number");
  }

  // A leading zero stands alone: "01" ends the token after the 0, and Check then refuses the 1 as
  // a second value. A point or an exponent needs at least one digit after it.
  bool Number() {
    if (text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (!Digits()) {
      return false;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!Digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!Digits()) return false;
    }
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  Error err_;
};

// Indents by the depth at the moment of the call: two open containers at indent 2 give four
// spaces. Callers pick the depth by changing stack_ before or after it.
void JsonWriter::NewLine() {
  if (indent_ <= 0) return;
  out_ += '\n';
  out_.append(stack_.size() * static_cast<size_t>(indent_), ' ');
}

// In an array this writes the comma and line break. In an object KeyText has done both, so only
// the pending key is used up here. At the top level nothing is added.
void JsonWriter::BeforeValue() {
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (top.object) {
    if (!after_key_) Fatal("json writer: a member value without its key");
    after_key_ = false;
    return;
  }
  if (!top.empty) out_ += ',';
  top.empty = false;
  NewLine();
}

void JsonWriter::Open(bool object) {
  // The comma and indentation belong to the parent, so they come before the new level is pushed.
  BeforeValue();
  out_ += object ? '{' : '[';
  stack_.push_back({object});
}

void JsonWriter::Close(bool object) {
  if (stack_.empty() || stack_.back().object != object || after_key_) {
    Fatal(object ? "json writer: EndObject without an open object" : "json writer: EndArray without an open array");
  }
  // Read before the pop discards it. The line break follows the pop, so the closing bracket lines
  // up with the parent's depth.
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) NewLine();
  out_ += object ? '}' : ']';
}

// The text must already be quoted and escaped. after_key_ stays set until BeforeValue clears it,
// so a second key or a close in between goes to Fatal.
void JsonWriter::KeyText(std::string_view quoted) {
  if (stack_.empty() || !stack_.back().object || after_key_) Fatal("json writer: a key outside an object");
  Level& top = stack_.back();
  if (!top.empty) out_ += ',';
  top.empty = false;
  NewLine();
  out_ += quoted;
  out_ += indent_ > 0 ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::ValueText(std::string_view text) {
  BeforeValue();
  out_ += text;
}

void JsonWriter::BeginObject() { Open(true); }
void JsonWriter::EndObject() { Close(true); }
void JsonWriter::BeginArray() { Open(false); }
void JsonWriter::EndArray() { Close(false); }
void JsonWriter::Key(std::string_view key) { KeyText(Quote(key)); }

void JsonWriter::String(std::string_view v) {
  BeforeValue();
  AppendQuoted(out_, v);
}

void JsonWriter::Int(int64_t v) { ValueText(fmt::format("{}", v)); }
void JsonWriter::Uint(uint64_t v) { ValueText(fmt::format("{}", v)); }
void JsonWriter::Bool(bool v) { ValueText(v ? "true" : "false"); }
void JsonWriter::Null() { ValueText("null"); }

void JsonWriter::Double(double v) {
  if (!std::isfinite(v)) {
    if (!err_) err_ = Errorf("json: unsupported value: {}", go_text::FormatFloat(v));
    Null();
    return;
  }
  const double abs = std::fabs(v);
  // Zero is kept out of the small range, so it prints as 0 and not with an exponent.
  if (abs != 0 && (abs < 1e-6 || abs >= 1e21)) {
    std::string text = go_text::FormatFloat(v, 'e');
    // A single-digit negative exponent loses its leading zero: 1e-07 -> 1e-7.
    const size_t n = text.size();
    // For 1e-07 n is 5 and the character at index 3 goes; 1e-10 has a 1 there and is left alone.
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
    ValueText(text);
  } else {
    ValueText(go_text::FormatFloat(v, 'f'));
  }
}

void JsonWriter::Raw(std::string_view json) {
  RawReader reader(json);
  // The check ends before the first write, so a fault late in the text leaves no half-open
  // container behind. The null still fills the value's place, which uses up a pending key.
  if (Error e = reader.Check()) {
    if (!err_) err_ = e;
    Null();
    return;
  }
  reader.Replay(*this);
}

std::string JsonWriter::Quote(std::string_view v) {
  std::string out;
  out.reserve(v.size() + 2);
  AppendQuoted(out, v);
  return out;
}

}  // namespace vantrel
