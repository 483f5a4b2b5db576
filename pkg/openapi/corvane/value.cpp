/*
 * Turns a Value into JSON or into display text by walking nested lists, tables and records
 * recursively. EncodeJson hands one JsonWriter to Write, which picks a branch by the kind held and
 * passes tables to WriteMap and free JSON to WriteFree. A record is first turned into its table by
 * ToMap, then written like any other table. The first error ends the walk and the partial text is
 * dropped. FormatValue walks on its own, has no error result and puts a substitute text where a
 * record gives no table.
 */
#include "pkg/openapi/corvane/value.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "platform/go_text.h"
#include "platform/json_writer.h"

namespace vantrel::openapi {

// Null means either that another kind is held or that the held pointer is itself null, so a caller
// cannot tell the two apart here. The list stays owned by the shared pointer inside the value; the
// raw pointer must not outlive it. The three getters below work the same way.
const List* Value::AsList() const {
  auto* p = std::get_if<std::shared_ptr<const List>>(&v_);
  return p ? p->get() : nullptr;
}

const Map* Value::AsMap() const {
  auto* p = std::get_if<std::shared_ptr<const Map>>(&v_);
  return p ? p->get() : nullptr;
}

const MappedNullable* Value::AsRecord() const {
  auto* p = std::get_if<Record>(&v_);
  return p ? p->get() : nullptr;
}

const nlohmann::json* Value::AsJson() const {
  auto* p = std::get_if<std::shared_ptr<const nlohmann::json>>(&v_);
  return p ? p->get() : nullptr;
}

namespace {

// A float32 as JSON numbers carry it: the shortest digits that read back the
// same single-precision value, plain from 1e-6 up to 1e21, else with an
// exponent written without a leading zero ("1e-7").
std::string SingleText(float f) {
  char buf[64];
  float a = std::fabs(f);
  // Zero is kept out of the exponent form by its own test, since it would otherwise count as
  // smaller than 1e-6.
  bool exp = a != 0 && (a < 1e-6f || a >= 1e21f);
  auto res = std::to_chars(buf, buf + sizeof buf, f, exp ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, res.ptr);
  size_t n = s.size();
  // to_chars pads the exponent to two digits: 1e-7 comes out as "1e-07", where n is 5 and the "0"
  // at index 3 is erased. "1e-10" has no such zero and "1e+21" no minus, so both stay as they are.
  if (exp && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  return s;
}

// Declared ahead because WriteMap and Write call each other.
Error Write(JsonWriter& w, const Value& v);

Error WriteMap(JsonWriter& w, const Map& m) {
  w.BeginObject();
  for (const auto& [k, item] : m) {
    w.Key(k);
    // Returning here leaves the object open in the writer, so its text is unusable after any
    // error.
    if (Error err = Write(w, item)) return err;
  }
  w.EndObject();
  return {};
}

Error WriteFree(JsonWriter& w, const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::object:
      w.BeginObject();
      for (const auto& [k, item] : j.items()) {
        w.Key(k);
        if (Error err = WriteFree(w, item)) return err;
      }
      w.EndObject();
      return {};
    case nlohmann::json::value_t::array:
      w.BeginArray();
      for (const auto& item : j) {
        if (Error err = WriteFree(w, item)) return err;
      }
      w.EndArray();
      return {};
    case nlohmann::json::value_t::string:
      w.String(j.get_ref<const std::string&>());
      return {};
    case nlohmann::json::value_t::boolean:
      w.Bool(j.get<bool>());
      return {};
    case nlohmann::json::value_t::number_integer:
      w.Int(j.get<int64_t>());
      return {};
    case nlohmann::json::value_t::number_unsigned:
      w.Uint(j.get<uint64_t>());
      return {};
    case nlohmann::json::value_t::number_float:
      // Goes through Write so that a free JSON number gets the same refusal of NaN and infinities
      // as a member does.
      return Write(w, Value(j.get<double>()));
    default:
      w.Null();
      return {};
  }
}

Error Write(JsonWriter& w, const Value& v) {
  if (v.IsNull()) {
    w.Null();
  } else if (auto* b = v.AsBool()) {
    w.Bool(*b);
  } else if (auto* i = v.AsInt()) {
    w.Int(i->v);
  } else if (auto* u = v.AsUint()) {
    w.Uint(u->v);
  } else if (auto* n = v.AsNumber()) {
    if (!std::isfinite(n->v)) return Error::New("json: unsupported value: " + go_text::FormatFloat(n->v));
    if (n->single) {
      // The float was widened to double when stored; narrowing it back restores the short digits,
      // so 0.1f is written as 0.1 and not as 0.10000000149011612.
      w.Raw(SingleText(static_cast<float>(n->v)));
    } else {
      w.Double(n->v);
    }
  } else if (auto* s = v.AsString()) {
    w.String(*s);
  } else if (auto* t = v.AsTime()) {
    std::string text = t->FormatRfc3339Nano();
    // The year is judged by its text: "2024-..." has the dash at index 4, while "10000-..." has a
    // digit there and a negative year starts with a sign.
    bool four_digit_year = text.size() > 4 && text[4] == '-' && text[0] >= '0' && text[0] <= '9';
    if (!four_digit_year) return Error::New("Time.MarshalJSON: year outside of range [0,9999]");
    w.String(text);
  } else if (auto* l = v.AsList()) {
    w.BeginArray();
    for (const Value& item : *l) {
      if (Error err = Write(w, item)) return err;
    }
    w.EndArray();
  } else if (auto* m = v.AsMap()) {
    return WriteMap(w, *m);
  } else if (auto* r = v.AsRecord()) {
    auto table = r->ToMap();
    if (!table) return table.error();
    return WriteMap(w, *table);
  } else if (auto* j = v.AsJson()) {
    return WriteFree(w, *j);
  } else if (auto* e = v.AsEncoded()) {
    if (e->json.empty()) {
      return Error::New(
          fmt::format("json: error calling MarshalJSON for type {}: unexpected end of JSON input", e->type_name));
    }
    // The text goes in as it stands, without being parsed, so whoever builds an Encoded must
    // supply valid JSON.
    w.Raw(e->json);
  } else {
    w.Null();  // a null record, list, table or free value
  }
  return {};
}

}  // namespace

Result<std::string> EncodeJson(const Value& v) {
  JsonWriter w;
  if (Error err = Write(w, v)) return Fail(err);
  return w.Take();
}

std::string FormatValue(const Value& v) {
  if (v.IsNull()) return "<nil>";
  if (auto* b = v.AsBool()) return *b ? "true" : "false";
  if (auto* i = v.AsInt()) return std::to_string(i->v);
  if (auto* u = v.AsUint()) return std::to_string(u->v);
  if (auto* n = v.AsNumber()) return n->single ? fmt::format("{}", static_cast<float>(n->v)) : go_text::FormatFloat(n->v);
  if (auto* s = v.AsString()) return *s;
  if (auto* t = v.AsTime()) return t->FormatRfc3339Nano();
  if (auto* l = v.AsList()) {
    std::string out = "[";
    // Items are neither quoted nor escaped, so the list of 1 and "a b" gives "[1 a b]" and cannot
    // be split back reliably.
    for (size_t k = 0; k < l->size(); ++k) out += (k ? " " : "") + FormatValue((*l)[k]);
    return out + "]";
  }
  auto format_map = [](const Map& m) {
    std::string out = "map[";
    bool first = true;
    for (const auto& [k, item] : m) {
      out += (first ? "" : " ") + k + ":" + FormatValue(item);
      first = false;
    }
    return out + "]";
  };
  if (auto* m = v.AsMap()) return format_map(*m);
  if (auto* r = v.AsRecord()) {
    auto table = r->ToMap();
    return table ? format_map(*table) : std::string(r->TypeName()) + " value";
  }
  // The replace handler puts a substitute character for invalid UTF-8, where the default handler
  // of dump would throw.
  if (auto* j = v.AsJson()) return j->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto* e = v.AsEncoded()) return e->json;
  return "<nil>";
}

}  // namespace vantrel::openapi
