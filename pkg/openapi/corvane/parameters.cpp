/*
 * Turns parameter values into header, query and form entries and escapes text for URLs. Both
 * parameterAddToHeaderOrQuery overloads wrap their table in a Sink and pass it to Expand, which
 * walks nested values and stores the leaves. The sink decides what a repeated key does. The tables
 * hold raw text and EncodeQuery escapes it, so a value escaped beforehand would have its "%"
 * turned into "%25".
 */
#include "pkg/openapi/corvane/parameters.h"

#include <fmt/format.h>

#include "platform/go_text.h"

namespace vantrel::openapi {

namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because std::tolower is undefined for negative values other than EOF,
    // which a signed char can give.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void AppendHex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // High half first: the byte 0xE9 gives digits 14 and 9, so "%E9". An unsigned byte keeps both
  // indexes within 0 to 15.
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Where an expanded text goes.
struct Sink {
  virtual ~Sink() = default;
  virtual void Store(const std::string& key, const std::string& text) = 0;
};

struct HeaderSink : Sink {
  HeaderTable& t;
  explicit HeaderSink(HeaderTable& table) : t(table) {}
  // The last write wins, so a list under one key leaves only its final element.
  void Store(const std::string& key, const std::string& text) override { t[key] = text; }
};

struct QuerySink : Sink {
  QueryValues& t;
  std::string_view collection_format;
  QuerySink(QueryValues& table, std::string_view cf) : t(table), collection_format(cf) {}
  void Store(const std::string& key, const std::string& text) override {
    auto& values = t[key];
    // For "csv" the joined text stays in one entry: a, b and c become "a,b,c". An empty first
    // entry isn't extended; the next text is added as a separate value.
    if (collection_format == "csv" && !values.empty() && !values.front().empty()) {
      values = {values.front() + "," + text};
      return;
    }
    values.push_back(text);
  }
};

// Declared ahead because ExpandMap and Expand call each other.
void Expand(Sink& sink, const std::string& key, const Value& v, std::string_view style);

void ExpandMap(Sink& sink, const std::string& key, const Map& m, std::string_view style) {
  for (const auto& [name, item] : m) Expand(sink, key + "[" + name + "]", item, style);
}

void ExpandJson(Sink& sink, const std::string& key, const nlohmann::json& j, std::string_view style) {
  if (j.is_object()) {
    for (const auto& [name, item] : j.items()) ExpandJson(sink, key + "[" + name + "]", item, style);
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      // With the key "ids" and [7,8], "deepObject" gives ids[0]=7 and ids[1]=8; other styles store
      // both under "ids". An empty array stores nothing.
      ExpandJson(sink, style == "deepObject" ? fmt::format("{}[{}]", key, i) : key, j[i], style);
    }
  } else if (j.is_string()) {
    sink.Store(key, j.get<std::string>());
  } else if (j.is_number_float()) {
    // Goes through Expand so that floats inside JSON get the same text as plain number values.
    Expand(sink, key, Value(j.get<double>()), style);
  } else {
    // What is left is null, truth values and integers, whose JSON text is used as it is.
    sink.Store(key, j.dump());
  }
}

void Expand(Sink& sink, const std::string& key, const Value& v, std::string_view style) {
  if (v.IsNull()) {
    sink.Store(key, "null");
  } else if (auto* l = v.AsList()) {
    for (size_t i = 0; i < l->size(); ++i) {
      Expand(sink, style == "deepObject" ? fmt::format("{}[{}]", key, i) : key, (*l)[i], style);
    }
  } else if (auto* m = v.AsMap()) {
    ExpandMap(sink, key, *m, style);
  } else if (auto* r = v.AsRecord()) {
    // A record that can't be turned into a table adds no entry, and the caller gets no error.
    if (auto table = r->ToMap()) ExpandMap(sink, key, *table, style);
  } else if (auto* j = v.AsJson()) {
    ExpandJson(sink, key, *j, style);
  } else if (auto* e = v.AsEncoded()) {
    sink.Store(key, e->type_name + " value");
  } else if (auto* n = v.AsNumber()) {
    sink.Store(key, go_text::FormatFloat(n->v));
  } else {
    sink.Store(key, FormatValue(v));  // truth values, integers, texts, times
  }
}

}  // namespace

std::string selectHeaderContentType(const std::vector<std::string>& candidates) {
  if (candidates.empty()) return "";
  for (const auto& c : candidates) {
    // The full list is searched before falling back, so JSON wins from any position and is sent in
    // this spelling.
    if (EqualFold(c, "application/json")) return "application/json";
  }
  return candidates.front();
}

std::string selectHeaderAccept(const std::vector<std::string>& candidates) {
  if (candidates.empty()) return "";
  for (const auto& c : candidates) {
    if (EqualFold(c, "application/json")) return "application/json";
  }
  return fmt::format("{}", fmt::join(candidates, ","));
}

std::string parameterValueToString(const Value& v, std::string_view key) {
  if (auto* r = v.AsRecord()) {
    auto table = r->ToMap();
    if (!table) return "";
    auto it = table->find(std::string(key));
    // A key that the record lacks gives the text of a default Value, unlike a failed ToMap, which
    // gives an empty text.
    return it == table->end() ? FormatValue(Value()) : FormatValue(it->second);
  }
  if (v.AsEncoded()) return "";  // a record without a table
  return FormatValue(v);
}

void parameterAddToHeaderOrQuery(HeaderTable& target, std::string_view key, const Value& v, std::string_view style,
                                 std::string_view) {
  HeaderSink sink(target);
  Expand(sink, std::string(key), v, style);
}

void parameterAddToHeaderOrQuery(QueryValues& target, std::string_view key, const Value& v, std::string_view style,
                                 std::string_view collection_format) {
  QuerySink sink(target, collection_format);
  Expand(sink, std::string(key), v, style);
}

std::string PathEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // "/" is not kept, so a parameter can't start a new segment: "a b/c" becomes "a%20b%2Fc".
    bool keep = Unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      AppendHex(out, c);
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // As "+" stands for a blank here, a real plus sign must become "%2B".
    if (c == ' ') {
      out += '+';
    } else if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      AppendHex(out, c);
    }
  }
  return out;
}

std::string EncodeQuery(const QueryValues& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    std::string k = QueryEscape(key);
    for (const auto& v : list) {
      // Testing out is enough, since each written pair leaves at least "=". A key with values "1"
      // and "2 3" gives "a=1&a=2+3" for the key "a"; a key with no values adds nothing.
      if (!out.empty()) out += '&';
      out += k;
      out += '=';
      out += QueryEscape(v);
    }
  }
  return out;
}

}  // namespace vantrel::openapi
