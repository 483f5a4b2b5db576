/*
 * Turns JSON text into a tree and converts single values of that tree into C++ scalars, times and
 * free objects. The templates in the header walk models and lists, deal with nulls first, and call
 * these readers for the leaves. A reader writes its output only once the value has passed its
 * checks, so a refused value leaves the target as it was. With mode.texts set, strings are also
 * accepted for truth values and numbers; without it the JSON kind must match.
 */
#include "pkg/openapi/corvane/model_codec.h"

#include <cfloat>
#include <charconv>

namespace vantrel::openapi::codec {

Result<Json> Parse(std::string_view text) {
  constexpr int kMaxDepth = 1000;
  struct TooDeep {};
  try {
    // The callback runs while the parser is still reading. Returning false would merely drop a
    // value and go on, so a private type is thrown to stop at once; it is caught apart from the
    // library's own exceptions.
    return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return Fail(Error::New("json: exceeded max depth"));
  } catch (const Json::exception& e) {
    return Fail(Error::New(std::string("json: ") + e.what()));
  }
}

std::string KindOf(const Json& j) {
  switch (j.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::null:
      return "null";
    default:
      // Numbers carry their value into the message, such as "number 1.5", which shows why a number
      // was refused for an integer field.
      return "number " + j.dump();
  }
}

bool IsBlankText(const Json& j) {
  return j.is_string() && j.get_ref<const std::string&>().find_first_not_of(" \t\r\n") == std::string::npos;
}

namespace {

// The view points into the string held by j, so it is valid only while j lives unchanged. j must
// be a string, or get_ref throws.
std::string_view Trimmed(const Json& j) {
  std::string_view s = j.get_ref<const std::string&>();
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

Error TextError(std::string_view text, const Where& w, std::string_view type) {
  return Errorf("cannot read text \"{}\" of field {}.{} as {}", text, w.model, w.key, type);
}

}  // namespace

Error TypeError(const Json& j, const Where& w, std::string_view type) {
  // An empty key means that the whole model was being read, so there is no field to name.
  if (w.key.empty()) return Errorf("json: cannot unmarshal {} into value of type {}", KindOf(j), type);
  return Errorf("json: cannot unmarshal {} into field {}.{} of type {}", KindOf(j), w.model, w.key, type);
}

Error UnknownField(std::string_view key) { return Errorf("json: unknown field \"{}\"", key); }

Error ReadText(const Json& j, std::string& out, const Where& w) {
  if (!j.is_string()) return TypeError(j, w, "string");
  out = j.get_ref<const std::string&>();
  return {};
}

Error ReadBool(const Json& j, bool& out, const Where& w) {
  if (w.mode.texts && j.is_string()) {
    std::string_view t = Trimmed(j);
    for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
      // The comma operator stores the value first and then returns an empty Error, which means
      // success.
      if (t == yes) return out = true, Error();
    }
    for (std::string_view no : {"", "0", "f", "F", "false", "FALSE", "False"}) {
      if (t == no) return out = false, Error();
    }
    return TextError(t, w, "bool");
  }
  if (!j.is_boolean()) return TypeError(j, w, "bool");
  out = j.get<bool>();
  return {};
}

Error ReadInteger(const Json& j, int64_t min, int64_t max, int64_t& out, const Where& w, std::string_view type) {
  // Only integer literals in range: 1.5, 1e3 and 2^63 are refused, never cut.
  if (w.mode.texts && j.is_string()) {
    std::string_view t = Trimmed(j);
    int64_t v = 0;
    // Blank text reads as 0, just as ReadBool takes it as false.
    if (!t.empty()) {
      auto [end, ec] = std::from_chars(t.data() + (t.front() == '+'), t.data() + t.size(), v);
      // Text must be used up to its end: "12x" stops at the x and is refused.
      if (ec != std::errc() || end != t.data() + t.size() || v < min || v > max) return TextError(t, w, type);
    }
    out = v;
    return {};
  }
  // The parser stores non-negative integers as unsigned. They are compared as uint64_t before the
  // cast, so 9223372036854775808 is refused instead of turning negative.
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(max)) return TypeError(j, w, type);
    out = static_cast<int64_t>(u);
    return {};
  }
  if (!j.is_number_integer()) return TypeError(j, w, type);
  int64_t v = j.get<int64_t>();
  if (v < min || v > max) return TypeError(j, w, type);
  out = v;
  return {};
}

Error ReadSingle(const Json& j, float& out, const Where& w) {
  if (w.mode.texts && j.is_string()) {
    std::string_view t = Trimmed(j);
    float v = 0;
    if (!t.empty()) {
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      if (ec != std::errc() || end != t.data() + t.size()) return TextError(t, w, "float32");
    }
    out = v;
    return {};
  }
  if (!j.is_number()) return TypeError(j, w, "float32");
  double d = j.get<double>();
  // The range is tested as a double because casting a value beyond float's range is undefined.
  // 1e39 is above FLT_MAX, about 3.4e38, and fails here.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return TypeError(j, w, "float32");
  out = static_cast<float>(d);
  return {};
}

Error ReadTime(const Json& j, Time& out, const Where& w) {
  if (!j.is_string()) return TypeError(j, w, "Time");
  auto t = Time::ParseRfc3339(j.get_ref<const std::string&>());
  if (!t) return Errorf("json: cannot read field {}.{}: {}", w.model, w.key, t.error());
  out = *t;
  return {};
}

Error ReadFreeObject(const Json& j, Json& out, const Where& w) {
  // A blank text stands for an empty element and leaves out as it was.
  if (w.mode.texts && IsBlankText(j)) return {};
  if (!j.is_object()) return TypeError(j, w, "object");
  out = j;
  return {};
}

}  // namespace vantrel::openapi::codec
