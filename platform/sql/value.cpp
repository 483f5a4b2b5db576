/*
 * Formats bound arguments as text. Both public functions append through the same visitor, which
 * has one overload per alternative of Arg, so a value looks the same alone and in a list.
 */
#include "platform/sql/value.h"

#include <fmt/format.h>

#include "platform/go_text.h"

namespace vantrel::sqlrt {

namespace {

void AppendArg(std::string& out, const Arg& arg) {
  struct Visitor {
    std::string& out;
    void operator()(std::monostate) const { out += "<nil>"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(int64_t v) const { fmt::format_to(std::back_inserter(out), "{}", v); }
    void operator()(uint64_t v) const { fmt::format_to(std::back_inserter(out), "{}", v); }
    void operator()(double v) const { out += go_text::FormatFloat(v); }
    void operator()(const std::string& s) const { out += s; }
    void operator()(const Bytes& b) const {
      out += '[';
      for (size_t i = 0; i < b.size(); ++i) {
        if (i > 0) out += ' ';
        // Where char is signed, the byte 0xff would otherwise widen to 4294967295; going through
        // unsigned char gives 255.
        fmt::format_to(std::back_inserter(out), "{}", static_cast<unsigned>(static_cast<unsigned char>(b[i])));
      }
      out += ']';
    }
    void operator()(const Uuid& u) const { out += u.String(); }
  };
  std::visit(Visitor{out}, arg);
}

}  // namespace

std::string FormatArg(const Arg& arg) {
  std::string out;
  AppendArg(out, arg);
  return out;
}

std::string FormatArgs(const Args& args) {
  std::string out = "[";
  // Text is not quoted, so one argument "a b" and two arguments "a" and "b" both give [a b].
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    AppendArg(out, args[i]);
  }
  out += ']';
  return out;
}

}  // namespace vantrel::sqlrt
