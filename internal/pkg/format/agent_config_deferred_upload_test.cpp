/*
 * Tests the range checks and the decoding of the upload parameters. Validation cases each change a
 * valid record and compare the exact message. Decoding cases cover the older and newer key pairs,
 * values kept or cleared when a key is absent or null, and failures that must leave the record
 * untouched. The YAML path is driven by callbacks that fill the tree or return an error.
 */
#include "internal/pkg/format/agent_config_deferred_upload.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/api/error.h"

namespace vantrel::format {
namespace {

// Sets just the fields whose default values Validate refuses. Both sizes sit on their lower
// bounds, so one less is already an error.
AgentConfigDeferredUpload ValidRecord() {
  AgentConfigDeferredUpload c;
  c.Priority = kPrioritySameAsRealtime;
  c.UploadRequestSize = 1024;
  c.UploadBulkRequestSize = 1048576;
  return c;
}

TEST(DeferredUploadTest, ValidateReportsTheFirstBrokenRule) {
  const std::string priority_rule = "[ 'higher_than_realtime' | 'same_as_realtime' | 'lower_than_realtime' ]";
  struct Case {
    const char* name;
    std::function<void(AgentConfigDeferredUpload&)> change;
    std::string err;  // empty: valid
  };
  // The size rows step one past a bound, such as 1023 and 2147483648. The last row breaks both the
  // request size and the bit rate and expects the size to be reported, which pins the order of the
  // checks.
  const Case cases[] = {
      {"valid", [](auto&) {}, ""},
      {"all zero", [](auto& c) { c = AgentConfigDeferredUpload{}; },
       "'' does not follow the rule for 'priority' (" + priority_rule + ")"},
      {"bad priority", [](auto& c) { c.Priority = DeferredUploadPriority("fast"); },
       "'fast' does not follow the rule for 'priority' (" + priority_rule + ")"},
      {"request size low", [](auto& c) { c.UploadRequestSize = 1023; },
       "'1023' does not follow the rule for 'upload_request_size' ([ 1024 .. 2147483647 ])"},
      {"request size high", [](auto& c) { c.UploadRequestSize = 2147483648; },
       "'2147483648' does not follow the rule for 'upload_request_size' ([ 1024 .. 2147483647 ])"},
      {"bulk size", [](auto& c) { c.UploadBulkRequestSize = 1048575; },
       "'1048575' does not follow the rule for 'upload_bulk_request_size' ([ 1048576 .. 2147483647 ])"},
      {"bit rate zero", [](auto& c) { c.UploadBitrateLimit = 0; },
       "'0' does not follow the rule for 'upload_bitrate_limit' ([ 1 .. ])"},
      {"bit rate one", [](auto& c) { c.UploadBitrateLimit = 1; }, ""},
      {"export without interval", [](auto& c) { c.AutoExport = true; },
       "'0' does not follow the rule for 'export_interval_ms' ([ 1 .. 4294967295 ])"},
      {"interval without export", [](auto& c) { c.ExportIntervalMs = 0; }, ""},
      {"request size before bit rate", [](auto& c) {
         c.UploadRequestSize = 1;
         c.UploadBitrateLimit = 0;
       },
       "'1' does not follow the rule for 'upload_request_size' ([ 1024 .. 2147483647 ])"},
  };
  for (const Case& c : cases) {
    AgentConfigDeferredUpload r = ValidRecord();
    c.change(r);
    Error err = r.Validate();
    EXPECT_EQ(err ? err.Message() : "", c.err) << c.name;
    if (err) {
      // A broken rule must also carry the status 400 in its details, not only the right text.
      EXPECT_EQ(api::DetailsOf(err)->Status, 400) << c.name;
    }
  }
}

TEST(DeferredUploadTest, RenamedKeysSetBothFields) {
  struct Case {
    std::string json;
    bool limit, auto_delete;
    int64_t capacity, threshold;
  };
  // Covers each key of a pair alone, both together with different values, and a null newer key,
  // which must let the older one decide. The written order of the keys makes no difference: the
  // newer one wins in either position.
  const Case cases[] = {
      {R"({"limit_data_storage": true})", true, true, 0, 0},
      {R"({"auto_delete": true})", true, true, 0, 0},
      {R"({"limit_data_storage": true, "auto_delete": false})", false, false, 0, 0},
      {R"({"auto_delete": true, "limit_data_storage": false})", true, true, 0, 0},
      {R"({"limit_data_storage": true, "auto_delete": null})", true, true, 0, 0},
      {R"({"data_storage_capacity": 5})", false, false, 5, 5},
      {R"({"data_storage_capacity": 5, "auto_delete_threshold": 7})", false, false, 7, 7},
      {R"({"auto_delete_threshold": 7})", false, false, 7, 7},
      {R"({})", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh record for each row, so that false and 0 in the table mean untouched defaults.
    AgentConfigDeferredUpload r;
    ASSERT_FALSE(r.UnmarshalJSON(c.json)) << c.json;
    EXPECT_EQ(r.LimitDataStorage, c.limit) << c.json;
    EXPECT_EQ(r.AutoDelete, c.auto_delete) << c.json;
    EXPECT_EQ(r.DataStorageCapacity, c.capacity) << c.json;
    EXPECT_EQ(r.AutoDeleteThreshold, c.threshold) << c.json;

    // The YAML decoder applies the same fix to the tree its callback gives.
    AgentConfigDeferredUpload y;
    // The callback parses the same JSON text into the tree, so both decoders are held to the same
    // expected values.
    ASSERT_FALSE(y.UnmarshalYAML([&](nlohmann::json& tree) {
      tree = nlohmann::json::parse(c.json);
      return Error();
    }));
    EXPECT_EQ(y.LimitDataStorage, c.limit) << c.json;
    EXPECT_EQ(y.AutoDeleteThreshold, c.threshold) << c.json;
  }
}

TEST(DeferredUploadTest, DecodesFieldsOverCurrentValues) {
  AgentConfigDeferredUpload r = ValidRecord();
  // Gives the null below a limit to clear, and the absent export_dir a value to keep.
  r.UploadBitrateLimit = 100;
  r.ExportDir = "/keep";
  // The unknown key is ignored, and 4294967295 is the largest interval that fits the field.
  ASSERT_FALSE(r.UnmarshalJSON(R"({"priority": "lower_than_realtime", "auto_upload": true,
      "upload_request_size": 4096, "upload_bulk_request_size": 2097152, "upload_bitrate_limit": null,
      "auto_export": true, "export_interval_ms": 4294967295, "unknown": [1, 2]})"));
  EXPECT_EQ(r.Priority, kPriorityLowerThanRealtime);
  EXPECT_TRUE(r.AutoUpload);
  EXPECT_EQ(r.UploadRequestSize, 4096);
  EXPECT_EQ(r.UploadBulkRequestSize, 2097152);
  EXPECT_EQ(r.UploadBitrateLimit, std::nullopt);
  EXPECT_EQ(r.ExportDir, "/keep");
  EXPECT_EQ(r.ExportIntervalMs, 4294967295u);
  // Export is on here, so the record is valid only because the interval was decoded too.
  EXPECT_FALSE(r.Validate());
  r.AutoDeleteThreshold = 3;
  // The threshold is in MiB: 3 shifted left by 20 bits is 3145728 bytes.
  EXPECT_EQ(r.AutoDeleteThresholdBytes(), 3 << 20);
}

TEST(DeferredUploadTest, DecodeErrorsChangeNothing) {
  // The first five rows pair a good auto_delete with a bad number. DecodeFields sets that flag
  // before it reaches the sizes and the interval, so a flag that is still false shows that the
  // half-filled copy was dropped. The other rows have a wrong type for the flag, a tree that is no
  // object, and text cut short.
  const char* bad[] = {
      R"({"auto_delete": true, "upload_request_size": 1.5})",
      R"({"auto_delete": true, "upload_request_size": "1024"})",
      R"({"auto_delete": true, "export_interval_ms": -1})",
      R"({"auto_delete": true, "export_interval_ms": 4294967296})",
      R"({"auto_delete": true, "upload_request_size": 9223372036854775808})",
      R"({"auto_delete": 1})",
      R"([1])",
      R"({"auto_delete": tru)",
  };
  for (const char* json : bad) {
    AgentConfigDeferredUpload r = ValidRecord();
    EXPECT_TRUE(r.UnmarshalJSON(json)) << json;
    EXPECT_FALSE(r.AutoDelete) << json;
    EXPECT_EQ(r.UploadRequestSize, 1024) << json;
  }
  AgentConfigDeferredUpload r;
  Error decoder = Error::New("yaml: line 1: did not find expected key");
  // The callback's own error must come through so that Is still recognises it.
  EXPECT_TRUE(Is(r.UnmarshalYAML([&](nlohmann::json&) { return decoder; }), decoder));
  // A document that is just null is a success without changes, unlike the array above.
  EXPECT_FALSE(r.UnmarshalJSON("null"));
}

}  // namespace
}  // namespace vantrel::format
