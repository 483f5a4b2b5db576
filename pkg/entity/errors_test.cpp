/*
 * Fixes the exact texts of the entity errors, the payload each one carries and how both survive
 * wrapping. The first test compares texts from a table, the second reads payloads and causes back,
 * and the third follows a not-found error through nested and joined errors and lists what must not
 * be taken for one.
 */
#include "pkg/entity/errors.h"

#include <gtest/gtest.h>

#include "platform/sql/errors.h"

namespace vantrel::entity {
namespace {

// A constraint error puts its prefix before the driver's message, while a validation error passes
// the wrapped text through without even the "entity: " prefix.
TEST(ErrorsTest, Texts) {
  const Error driver = Error::New("UNIQUE constraint failed: base_times.type, base_times.measurement_basetimes");
  struct Case {
    Error err;
    std::string text;
  } cases[] = {
      {NewNotFoundError("measurement"), "entity: measurement not found"},
      {NewNotSingularError("chunk"), "entity: chunk not singular"},
      {NewNotLoadedError("basetimes"), "entity: basetimes edge was not loaded"},
      {NewConstraintError(driver.Message(), driver),
       "entity: constraint failed: UNIQUE constraint failed: base_times.type, base_times.measurement_basetimes"},
      // The field name is not added to the wrapped text.
      {NewValidationError("description", Error::New("value is greater than the required length")),
       "value is greater than the required length"},
      {kErrTxStarted, "entity: cannot start a transaction within a transaction"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.err.Message(), c.text);
}

// A cause can be reached in two ways: Unwrap gives the direct one, and Is searches for it from the
// outer error.
TEST(ErrorsTest, PayloadsAndUnwrapping) {
  const Error driver = Error::New("FOREIGN KEY constraint failed");
  const Error constraint = NewConstraintError(driver.Message(), driver);
  ASSERT_NE(As<ConstraintError>(constraint), nullptr);
  EXPECT_EQ(As<ConstraintError>(constraint)->msg, "FOREIGN KEY constraint failed");
  EXPECT_TRUE(constraint.Unwrap().SameAs(driver));
  EXPECT_TRUE(Is(constraint, driver));

  const Error inner = Error::New("measurement: invalid enum value for validation field: \"valid\"");
  const Error validation = NewValidationError("validation", inner);
  ASSERT_NE(As<ValidationError>(validation), nullptr);
  EXPECT_EQ(As<ValidationError>(validation)->Name, "validation");
  EXPECT_TRUE(validation.Unwrap().SameAs(inner));

  // The payload is read within the same full expression, while the temporary error still exists;
  // keeping the pointer for a later statement would leave it dangling.
  EXPECT_EQ(As<NotLoadedError>(NewNotLoadedError("chunks"))->edge, "chunks");
  EXPECT_EQ(As<NotSingularError>(NewNotSingularError("sequence"))->label, "sequence");
  // The others wrap nothing.
  EXPECT_FALSE(NewNotFoundError("chunk").Unwrap());
}

// Callers test for a missing row by payload type, so the label must stay readable however many
// layers add text around it.
TEST(ErrorsTest, IsNotFoundThroughWrapping) {
  const Error nf = NewNotFoundError("sequence");
  EXPECT_TRUE(IsNotFound(nf));
  EXPECT_EQ(As<NotFoundError>(nf)->label, "sequence");
  // Two layers: the inner Errorf wraps nf and the outer one wraps that result, so the search has
  // to go deeper than one step.
  const Error twice = Errorf("outer: {}", Errorf("find: {}", nf));
  EXPECT_TRUE(IsNotFound(twice));
  EXPECT_EQ(As<NotFoundError>(twice)->label, "sequence");
  // The match is the second of the joined errors, so a search that stopped at the first would miss
  // it.
  EXPECT_TRUE(IsNotFound(Error::Join({Error::New("other"), nf}, "joined")));

  // An empty Error means success and has to give false, not fail on a missing payload.
  EXPECT_FALSE(IsNotFound(Error()));
  EXPECT_FALSE(IsNotFound(NewNotSingularError("sequence")));
  EXPECT_FALSE(IsNotFound(Error::New("entity: sequence not found")));  // the text alone is not the type
  EXPECT_FALSE(IsNotFound(sqlrt::NewNotFoundError()));                 // the runtime's own report
}

}  // namespace
}  // namespace vantrel::entity
