/*
 * Reads an XML document in one forward pass and builds JSON from it. Document skips what may stand
 * around the root and calls Element, which recurses for each child and stores the results through
 * AddChild. The methods share one cursor, pos_: each starts at the character it expects and leaves
 * the cursor just past what it consumed. Errors carry the cursor's offset and end the whole read,
 * so no partial result comes back.
 */
#include "pkg/openapi/corvane/xml_reader.h"

#include <fmt/format.h>

#include <charconv>

namespace vantrel::openapi {

namespace {

// Each nesting level is one recursive call of Element, so this bounds the stack use. The root has
// depth 0, and an element at depth 1001 is refused.
constexpr int kMaxDepth = 1000;

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : s_(text) {}

  Result<nlohmann::json> Document() {
    if (Error err = SkipMisc()) return Fail(err);
    if (!Starts("<")) return Fail(Fault("no root element"));
    // Text before the root has already failed the "<" test above. A CDATA section there passes it,
    // but fails in Name, because "!" cannot be in a name.
    auto root = Element(0);
    if (!root) return root;
    if (Error err = SkipMisc()) return Fail(err);
    if (pos_ != s_.size()) return Fail(Fault("unexpected content after the root element"));
    // Element gives a string for a root that holds only text or nothing. The model reader takes an
    // object, so that text is dropped and a model without members is returned.
    if (root->is_string()) return nlohmann::json::object();  // a root without child elements
    return root;
  }

 private:
  Error Fault(std::string_view what) const { return Errorf("XML syntax error at offset {}: {}", pos_, what); }
  // substr throws when pos_ is greater than the text's size, so the cursor may reach the end but
  // must never pass it. At the end itself this is simply false.
  bool Starts(std::string_view p) const { return s_.substr(pos_).starts_with(p); }

  // Bytes from 0x80 are accepted so that names in UTF-8 pass without being decoded. The cast is
  // needed because isalnum is undefined for negative char values.
  static bool NameByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

  void SkipBlanks() {
    while (pos_ < s_.size() && std::string_view(" \t\r\n").find(s_[pos_]) != std::string_view::npos) ++pos_;
  }

  // Skips up to and including `end`.
  Error SkipPast(std::string_view end) {
    size_t at = s_.find(end, pos_);
    if (at == std::string_view::npos) return Fault(fmt::format("unterminated construct, missing \"{}\"", end));
    pos_ = at + end.size();
    return {};
  }

  // Comments, processing instructions and directives (with an internal subset).
  Error SkipSpecial() {
    if (Starts("<!--")) return SkipPast("-->");
    if (Starts("<?")) return SkipPast("?>");
    int brackets = 0;
    for (pos_ += 2; pos_ < s_.size(); ++pos_) {
      char c = s_[pos_];
      if (c == '[') ++brackets;
      if (c == ']') --brackets;
      // A ">" within brackets belongs to a declaration of the internal subset: in "<!DOCTYPE a
      // [<!ELEMENT b ANY>]>" the first ">" is met at bracket count 1 and only the last one ends
      // the directive.
      if (c == '>' && brackets <= 0) {
        ++pos_;
        return {};
      }
    }
    return Fault("unterminated directive");
  }

  Error SkipMisc() {
    for (;;) {
      SkipBlanks();
      // CDATA also starts with "<!" but is character data, which is not allowed outside the root,
      // so it is left for the caller to refuse.
      if (Starts("<!--") || Starts("<?") || (Starts("<!") && !Starts("<![CDATA["))) {
        if (Error err = SkipSpecial()) return err;
        continue;
      }
      return {};
    }
  }

  Result<std::string> Name() {
    size_t start = pos_;
    while (pos_ < s_.size() && NameByte(s_[pos_])) ++pos_;
    if (pos_ == start) return Fail(Fault("expected a name"));
    return std::string(s_.substr(start, pos_ - start));
  }

  Error Reference(std::string& out) {
    size_t semi = s_.find(';', pos_);
    // The limit keeps a stray "&" from pairing with a semicolon far away. The longest plain form,
    // "&#x10FFFF;", has its semicolon 9 bytes after the "&".
    if (semi == std::string_view::npos || semi - pos_ > 12) return Fault("bad entity reference");
    std::string_view ref = s_.substr(pos_ + 1, semi - pos_ - 1);
    pos_ = semi + 1;
    if (ref == "lt") return out += '<', Error();
    if (ref == "gt") return out += '>', Error();
    if (ref == "amp") return out += '&', Error();
    if (ref == "apos") return out += '\'', Error();
    if (ref == "quot") return out += '"', Error();
    if (ref.size() < 2 || ref[0] != '#') return Fault("unknown entity");
    bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    uint32_t cp = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    // The whole text must be digits, so "&#12a;" fails although from_chars reads the 12.
    // Surrogates and values above 0x10FFFF have no UTF-8 form, and a value too large for 32 bits
    // is caught through ec.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || cp == 0 || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return Fault("bad character reference");
    }
    // Writes the code point as UTF-8 in one to four bytes. For "&#233;" (0xE9) the second branch
    // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return {};
  }

  // Consumes the rest of a start tag. `empty` is set only on success and tells Element whether
  // content and an end tag follow.
  Error SkipAttributes(bool& empty) {
    for (;;) {
      SkipBlanks();
      if (Starts("/>")) {
        pos_ += 2;
        empty = true;
        return {};
      }
      if (Starts(">")) {
        ++pos_;
        empty = false;
        return {};
      }
      auto name = Name();
      if (!name) return name.error();
      SkipBlanks();
      if (!Starts("=")) return Fault("attribute without value");
      ++pos_;
      SkipBlanks();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return Fault("unquoted attribute value");
      char quote = s_[pos_++];
      // Jumping straight to the closing quote lets a ">" or "/>" inside a value pass without
      // ending the tag.
      size_t end = s_.find(quote, pos_);
      if (end == std::string_view::npos) return Fault("unterminated attribute value");
      if (s_.substr(pos_, end - pos_).find('<') != std::string_view::npos) return Fault("'<' in attribute value");
      pos_ = end + 1;
    }
  }

  static void AddChild(nlohmann::json& object, const std::string& name, nlohmann::json value) {
    auto it = object.find(name);
    if (it == object.end()) {
      object[name] = std::move(value);
    } else if (it->is_array()) {
      it->push_back(std::move(value));
    } else {
      nlohmann::json list = nlohmann::json::array({std::move(*it), std::move(value)});
      *it = std::move(list);
    }
  }

  // One element, starting at its "<": a text, or an object of its children.
  Result<nlohmann::json> Element(int depth) {
    if (depth > kMaxDepth) return Fail(Fault("nesting too deep"));
    ++pos_;
    auto name = Name();
    if (!name) return name;
    bool empty = false;
    if (Error err = SkipAttributes(empty)) return Fail(err);
    if (empty) return nlohmann::json("");
    std::string text;
    nlohmann::json children = nlohmann::json::object();
    bool has_children = false;
    for (;;) {
      if (pos_ >= s_.size()) return Fail(Fault("unexpected end of document"));
      char c = s_[pos_];
      if (c == '&') {
        if (Error err = Reference(text)) return Fail(err);
      } else if (c != '<') {
        text += c;
        ++pos_;
      } else if (Starts("<![CDATA[")) {
        size_t end = s_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return Fail(Fault("unterminated CDATA section"));
        text += s_.substr(pos_ + 9, end - pos_ - 9);
        pos_ = end + 3;
      } else if (Starts("<!") || Starts("<?")) {
        if (Error err = SkipSpecial()) return Fail(err);
      } else if (Starts("</")) {
        pos_ += 2;
        auto end_name = Name();
        if (!end_name) return end_name;
        if (*end_name != *name) return Fail(Fault(fmt::format("element <{}> closed by </{}>", *name, *end_name)));
        SkipBlanks();
        if (!Starts(">")) return Fail(Fault("bad end tag"));
        ++pos_;
        // Once there is a child element, the collected text is dropped, including the blanks that
        // indent the children. Without children the text is kept with its blanks.
        if (has_children) return children;
        return nlohmann::json(std::move(text));
      } else {
        // Element returns a value without its name, so the name is read ahead here. The cursor
        // stays on "<", where the recursive call expects it.
        size_t child_at = pos_ + 1;
        size_t child_end = child_at;
        while (child_end < s_.size() && NameByte(s_[child_end])) ++child_end;
        std::string child_name(s_.substr(child_at, child_end - child_at));
        auto child = Element(depth + 1);
        if (!child) return child;
        AddChild(children, child_name, std::move(*child));
        has_children = true;
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

Result<nlohmann::json> ReadXmlAsJson(std::string_view xml) { return XmlReader(xml).Document(); }

}  // namespace vantrel::openapi
