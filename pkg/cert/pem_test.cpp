#include "pkg/cert/pem.h"

#include <gtest/gtest.h>

namespace vantrel::cert {
namespace {

TEST(PemTest, FirstWellFormedBlock) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> type;  // none: no block
    std::string bytes;
  };
  const Case cases[] = {
      {"plain", "-----BEGIN A-----\naGk=\n-----END A-----\n", "A", "hi"},
      {"after text, CRLF", "x\r\n-----BEGIN A-----\r\naGk=\r\n-----END A-----", "A", "hi"},
      {"end type differs: next block", "-----BEGIN A-----\naGk=\n-----END B-----\n-----BEGIN C-----\nYQ==\n-----END C-----\n",
       "C", "a"},
      {"bad base64: next block", "-----BEGIN A-----\na*k=\n-----END A-----\n-----BEGIN C-----\nYWI=\n-----END C-----\n",
       "C", "ab"},
      {"no end", "-----BEGIN A-----\naGk=\n", std::nullopt, ""},
      {"nothing", "hello", std::nullopt, ""},
      {"text after the end line", "-----BEGIN A-----\naGk=\n-----END A----- x\n", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::optional<PemBlock> b = DecodeFirstPem(c.text);
    ASSERT_EQ(b.has_value(), c.type.has_value()) << c.name;
    if (!b) continue;
    EXPECT_EQ(b->type, *c.type) << c.name;
    EXPECT_EQ(b->bytes, c.bytes) << c.name;
  }
}

TEST(PemTest, Headers) {
  std::optional<PemBlock> b = DecodeFirstPem(
      "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\naGk=\n"
      "-----END RSA PRIVATE KEY-----\n");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->headers.at("Proc-Type"), "4,ENCRYPTED");
  EXPECT_EQ(b->headers.at("DEK-Info"), "AES-128-CBC,00");
  EXPECT_EQ(b->bytes, "hi");
}

}  // namespace
}  // namespace vantrel::cert
