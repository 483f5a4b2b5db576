// The protobuf messages of chunk data (package "pb") and of the edge daemon's
// service (package "corvane.agent.daemon"), gathered under vantrel::pb, with
// the two operations the tool needs beyond the generated code: decoding bytes
// into a message as an error value, and the base-time-type name table.
//
//   auto chunk = pb::Decode<pb::StoreDataChunk>(blob);
//   if (!chunk) return chunk.error();
//   uint32_t n = chunk->sequence_number();
#pragma once

#include <cstdint>
#include <string_view>

#include "pkg/protos/agent/agent/kestrad.pb.h"
#include "pkg/protos/agent/corvane/corvane.pb.h"
#include "platform/error.h"

namespace vantrel::pb {

using namespace ::pb;                    // NOLINT: the chunk messages
using namespace ::corvane::agent::daemon;  // NOLINT: the daemon's messages and enums

namespace detail {
// Keeps the protobuf library's own log lines (such as those about invalid
// UTF-8 in a hostile blob) off the console; a failed decode is reported as
// an error value instead.
void QuietProtobufLog();
Error DecodeError(std::string_view type_name);
}  // namespace detail

// Decodes `bytes` into a fresh message of type M. Bytes that are not a valid
// encoding (also a string field that is not UTF-8) give an error; fields that
// M does not declare are kept and written back when it is encoded again.
template <class M>
Result<M> Decode(std::string_view bytes) {
  detail::QuietProtobufLog();
  M m;
  if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
      !m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return Fail(detail::DecodeError(M::descriptor()->full_name()));
  }
  return m;
}

// The number of the BaseTimeType named `name` (exact, case-sensitive); a
// name the enum lacks gives 0.
int32_t BaseTimeTypeNumber(std::string_view name);

}  // namespace vantrel::pb
