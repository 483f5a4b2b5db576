/*
 * Decodes the upload engine's parameters from JSON or YAML and checks their ranges. Both decoders
 * produce a generic tree and give it to DecodeTree, which reads the fields into a copy, brings the
 * older and newer keys into line and then replaces the record. Decoding checks types and integer
 * widths only; the allowed values are left to Validate, which the caller runs separately.
 */
#include "internal/pkg/format/agent_config_deferred_upload.h"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pkg/api/error.h"

namespace vantrel::format {

namespace {

using Json = nlohmann::json;

// Names the JSON type that was found: the text "1024" for a size gives "cannot unmarshal string
// into field upload_request_size of type int64".
Error TypeError(const Json& value, std::string_view key, std::string_view type) {
  return Errorf("cannot unmarshal {} into field {} of type {}", value.type_name(), key, type);
}

// A member of the tree that is present and not null.
const Json* Member(const Json& tree, const char* key) {
  auto it = tree.find(key);
  if (it == tree.end() || it->is_null()) return nullptr;
  return &*it;
}

Error Bool(const Json& tree, const char* key, bool& out) {
  const Json* v = Member(tree, key);
  if (v == nullptr) return {};
  // There is no conversion from numbers, so 1 is an error and not true.
  if (!v->is_boolean()) return TypeError(*v, key, "bool");
  out = v->get<bool>();
  return {};
}

Result<int64_t> Int64(const Json& v, std::string_view key) {
  // The unsigned case must come first, because is_number_integer is also true for unsigned values.
  // 9223372036854775808, one above the int64 maximum, would otherwise turn negative in the
  // conversion.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Fail(TypeError(v, key, "int64"));
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  // Fractions and non-numbers end here; 1.0 is refused as well, since the parser stores it as a
  // float.
  return Fail(TypeError(v, key, "int64"));
}

Error Int64Field(const Json& tree, const char* key, int64_t& out) {
  const Json* v = Member(tree, key);
  if (v == nullptr) return {};
  Result<int64_t> n = Int64(*v, key);
  if (!n) return n.error();
  out = *n;
  return {};
}

Error Uint32Field(const Json& tree, const char* key, uint32_t& out) {
  const Json* v = Member(tree, key);
  if (v == nullptr) return {};
  // The parser stores integers without a minus sign as unsigned, so -1 and 1.5 fail the first
  // test. 4294967296 fails the second, before the cast could cut it to 0.
  if (!v->is_number_unsigned() || v->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
    return TypeError(*v, key, "uint32");
  }
  out = static_cast<uint32_t>(v->get<uint64_t>());
  return {};
}

Error StringField(const Json& tree, const char* key, std::string& out) {
  const Json* v = Member(tree, key);
  if (v == nullptr) return {};
  if (!v->is_string()) return TypeError(*v, key, "string");
  out = v->get<std::string>();
  return {};
}

// The fields the tree names, over the record's current values.
Error DecodeFields(const Json& tree, AgentConfigDeferredUpload& c) {
  // Starts from the current text, so that an absent key writes the same priority back.
  std::string priority = c.Priority.String();
  // An optional number: null clears it, absent leaves it.
  if (auto it = tree.find("upload_bitrate_limit"); it != tree.end()) {
    // Member would not do for this field, because it treats null and absent alike.
    if (it->is_null()) {
      c.UploadBitrateLimit.reset();
    } else {
      Result<int64_t> n = Int64(*it, "upload_bitrate_limit");
      if (!n) return n.error();
      c.UploadBitrateLimit = *n;
    }
  }
  Error err;
  if ((err = StringField(tree, "priority", priority))) return err;
  // Any text is taken here; an unknown priority such as "fast" is reported by Validate.
  c.Priority = DeferredUploadPriority(priority);
  if ((err = Bool(tree, "limit_data_storage", c.LimitDataStorage))) return err;
  if ((err = Bool(tree, "auto_delete", c.AutoDelete))) return err;
  if ((err = Int64Field(tree, "data_storage_capacity", c.DataStorageCapacity))) return err;
  if ((err = Int64Field(tree, "auto_delete_threshold", c.AutoDeleteThreshold))) return err;
  if ((err = Bool(tree, "auto_upload", c.AutoUpload))) return err;
  if ((err = Int64Field(tree, "upload_request_size", c.UploadRequestSize))) return err;
  if ((err = Int64Field(tree, "upload_bulk_request_size", c.UploadBulkRequestSize))) return err;
  if ((err = Bool(tree, "auto_export", c.AutoExport))) return err;
  if ((err = StringField(tree, "export_dir", c.ExportDir))) return err;
  if ((err = Uint32Field(tree, "export_interval_ms", c.ExportIntervalMs))) return err;
  return {};
}

// Decodes the tree into a copy, applies the rename fix and only then takes
// the result: of each old/new key pair the new key wins, and either alone
// sets both fields.
Error DecodeTree(const Json& tree, AgentConfigDeferredUpload& c) {
  if (tree.is_null()) return {};
  if (!tree.is_object()) return Errorf("cannot unmarshal {} into a deferred-upload configuration", tree.type_name());
  // DecodeFields can fail after it has already set some fields, so it must not work on the
  // caller's record.
  AgentConfigDeferredUpload next = c;
  if (Error err = DecodeFields(tree, next)) return err;
  // What counts is that the key is present, not its value: limit_data_storage true with
  // auto_delete false gives false in both fields. A null auto_delete counts as absent and lets the
  // older key decide. With neither key, both fields keep their values.
  if (Member(tree, "auto_delete")) {
    next.LimitDataStorage = next.AutoDelete;
  } else if (Member(tree, "limit_data_storage")) {
    next.AutoDelete = next.LimitDataStorage;
  }
  // The same rule for the size: capacity 5 with threshold 7 gives 7 in both fields, and capacity 5
  // alone gives 5 in both.
  if (Member(tree, "auto_delete_threshold")) {
    next.DataStorageCapacity = next.AutoDeleteThreshold;
  } else if (Member(tree, "data_storage_capacity")) {
    next.AutoDeleteThreshold = next.DataStorageCapacity;
  }
  c = std::move(next);
  return {};
}

}  // namespace

Error AgentConfigDeferredUpload::Validate() const {
  // A default-constructed record already fails here, as its empty priority is none of the three.
  if (Priority != kPrioritySameAsRealtime && Priority != kPriorityLowerThanRealtime &&
      Priority != kPriorityHigherThanRealtime) {
    return api::NewValueDoesNotFollowTheRuleError(
        "priority", Priority,
        fmt::format("[ '{}' | '{}' | '{}' ]", kPriorityHigherThanRealtime, kPrioritySameAsRealtime,
                    kPriorityLowerThanRealtime));
  }
  if (UploadRequestSize < 1024 || UploadRequestSize > 2147483647) {
    return api::NewValueDoesNotFollowTheRuleError("upload_request_size", UploadRequestSize,
                                                  "[ 1024 .. 2147483647 ]");
  }
  if (UploadBulkRequestSize < 1048576 || UploadBulkRequestSize > 2147483647) {
    return api::NewValueDoesNotFollowTheRuleError("upload_bulk_request_size", UploadBulkRequestSize,
                                                  "[ 1048576 .. 2147483647 ]");
  }
  // No limit is expressed by an empty optional; a limit of 0 is an error.
  if (UploadBitrateLimit && *UploadBitrateLimit < 1) {
    return api::NewValueDoesNotFollowTheRuleError("upload_bitrate_limit", *UploadBitrateLimit, "[ 1 .. ]");
  }
  // The interval matters only while export is on, so 0 is accepted otherwise.
  if (AutoExport && ExportIntervalMs == 0) {
    return api::NewValueDoesNotFollowTheRuleError("export_interval_ms", 0, "[ 1 .. 4294967295 ]");
  }
  return {};
}

Error AgentConfigDeferredUpload::UnmarshalJSON(std::string_view bytes) {
  // The final false turns exceptions off; malformed text then yields a discarded value, which is
  // tested next.
  Json tree = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (tree.is_discarded()) return Error::New("invalid JSON");
  return DecodeTree(tree, *this);
}

Error AgentConfigDeferredUpload::UnmarshalYAML(const std::function<Error(nlohmann::json&)>& unmarshal) {
  Json tree;
  if (Error err = unmarshal(tree)) return err;
  return DecodeTree(tree, *this);
}

}  // namespace vantrel::format
