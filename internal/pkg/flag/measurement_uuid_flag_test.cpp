/*
 * Runs the flag through a command line and compares the UUIDs that come out, including their
 * order.
 */
#include "internal/pkg/flag/measurement_uuid_flag.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/pkg/cli/testing.h"

namespace vantrel::flag {
namespace {

// Joins two sources of failure: an error of the run itself, and a failed conversion, which travels
// in `got` because the callback returns no error.
Result<std::vector<Uuid>> Read(std::vector<std::string> args) {
  Result<std::vector<Uuid>> got;
  Error err = internal::cli::RunWithFlags({NewMeasurementUuidsFlag()}, std::move(args),
                                          [&](const internal::cli::CommandContext& ctx) {
                                            got = GetMeasurementUuids(ctx);
                                            return Error{};
                                          });
  if (err) return Fail(err);
  return got;
}

TEST(MeasurementUuidFlagTest, KeepsOrderAndRepetitionsAndRejectsNonUuids) {
  const std::string a = "0b3c1b1e-3b4a-4e55-8d57-5b0e5a0e9d11", b = "5e1f4d3c-2b1a-4c9d-8e7f-6a5b4c3d2e1f";
  auto none = Read({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // Two flags give three entries, since the second value is split at its comma and the space after
  // it is dropped.
  auto got = Read({"-m", b, "--measurement-uuid", a + ", " + b});
  ASSERT_TRUE(got) << got.error().Message();
  std::vector<std::string> texts;
  for (const Uuid& u : *got) texts.push_back(u.String());
  EXPECT_THAT(texts, ::testing::ElementsAre(b, a, b));

  // An empty value counts as an entry and fails, unlike leaving the flag out, which gives an empty
  // list.
  for (std::vector<std::string> bad : {std::vector<std::string>{"-m", a + ",nope"}, {"-m", ""}}) {
    auto r = Read(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "invalid 'measurement-uuid': must be uuid string");
  }
}

}  // namespace
}  // namespace vantrel::flag
