/*
 * Checks UUID parsing, printing, ordering, generation and hashing. Accepted spellings of one UUID
 * must all print as the same lower-case text, and rejected ones must give the exact error message,
 * since the message shows which check in Parse refused them.
 */
#include "platform/uuid.h"

#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

constexpr char kText[] = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

TEST(UuidTest, ParseAcceptedForms) {
  const std::string forms[] = {
      kText,
      "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
      "6ba7B810-9dad-11D1-80b4-00C04fd430c8",
      "urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "URN:UUID:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
      "6ba7b8109dad11d180b400c04fd430c8",
  };
  for (const std::string& f : forms) {
    auto u = Uuid::Parse(f);
    ASSERT_TRUE(u.has_value()) << f << ": " << u.error().Message();
    EXPECT_EQ(u->String(), kText) << f;
  }
  // The last byte is checked as well as the first, so a slip in the position after a dash would
  // show.
  auto u = *Uuid::Parse(kText);
  EXPECT_EQ(u.Bytes()[0], 0x6b);
  EXPECT_EQ(u.Bytes()[15], 0xc8);
  EXPECT_EQ(fmt::format("{}", u), kText);
  EXPECT_EQ(fmt::format("{:.8}", u), "6ba7b810");
}

TEST(UuidTest, ParseErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Lengths 35 and 37 fail before a digit is read. The text "6ba7b8109-dad-..." has the right
  // length of 36 but its first dash at position 9 instead of 8, so it fails on the dash. The round
  // brackets give the length of the braced form and fail on the first character.
  const Case cases[] = {
      {"", "invalid UUID length: 0"},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c", "invalid UUID length: 35"},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8a", "invalid UUID length: 37"},
      {"6ba7b8109-dad-11d1-80b4-00c04fd430c8", "invalid UUID format"},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430cg", "invalid UUID format"},
      {"6ba7b810-9dad-11d1-80b4+00c04fd430c8", "invalid UUID format"},
      {"(6ba7b810-9dad-11d1-80b4-00c04fd430c8)", "invalid UUID format"},
      {"6ba7b8109dad11d180b400c04fd430cz", "invalid UUID format"},
      {"urn:uuix:6ba7b810-9dad-11d1-80b4-00c04fd430c8", "invalid urn prefix: \"urn:uuix:\""},
      {"urn:uuid:6ba7b810_9dad-11d1-80b4-00c04fd430c8", "invalid UUID format"},
  };
  for (const Case& c : cases) {
    auto u = Uuid::Parse(c.text);
    ASSERT_FALSE(u.has_value()) << c.text;
    EXPECT_EQ(u.error().Message(), c.error) << c.text;
  }
}

TEST(UuidTest, NilAndOrder) {
  EXPECT_TRUE(Uuid().IsNil());
  EXPECT_EQ(Uuid().String(), "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(Uuid::Parse(kText)->IsNil());
  // Bytes compare from the first one on, so a leading 0x10 outweighs a trailing 0x01.
  EXPECT_LT(*Uuid::Parse("00000000-0000-0000-0000-000000000001"), *Uuid::Parse("10000000-0000-0000-0000-000000000000"));
}

TEST(UuidTest, NewIsRandomVersion4) {
  std::unordered_set<Uuid> seen;
  for (int i = 0; i < 1000; ++i) {
    Uuid u = Uuid::New();
    // The version is the upper half of byte 6, and the variant the top two bits of byte 8; the
    // other bits stay random.
    EXPECT_EQ(u.Bytes()[6] >> 4, 4);
    EXPECT_EQ(u.Bytes()[8] & 0xC0, 0x80);
    EXPECT_EQ(*Uuid::Parse(u.String()), u);
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(std::hash<Uuid>()(*Uuid::Parse(kText)), std::hash<Uuid>()(*Uuid::Parse(kText)));
}

}  // namespace
}  // namespace vantrel
