/*
 * Supports Decode with a one-time silencing of the protobuf log and a uniform error text, and
 * looks up enum numbers by name.
 */
#include "pkg/protos/agent/pb.h"

#include <cstdio>
#include <mutex>
#include <string>

#include <google/protobuf/stubs/logging.h>

namespace vantrel::pb {

namespace detail {

void QuietProtobufLog() {
  static std::once_flag once;
  // The log handler is global to the process, so other protobuf users lose their non-fatal
  // messages too. Decode calls this each time; later calls do nothing.
  std::call_once(once, [] {
    google::protobuf::SetLogHandler([](google::protobuf::LogLevel level, const char* file,
                                       int line, const std::string& message) {
      if (level < google::protobuf::LOGLEVEL_FATAL) return;
      std::fprintf(stderr, "protobuf fatal [%s:%d] %s\n", file, line, message.c_str());
    });
  });
}

Error DecodeError(std::string_view type_name) {
  return Errorf("cannot decode {}: invalid protobuf data", type_name);
}

}  // namespace detail

int32_t BaseTimeTypeNumber(std::string_view name) {
  BaseTimeType value = BASETIME_UNDEFINED;
  if (!BaseTimeType_Parse(std::string(name), &value)) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace vantrel::pb
