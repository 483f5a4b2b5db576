/*
 * Builds errors as shared immutable records and searches the tree their causes form. Copying an
 * Error shares its record, and that shared identity, not the text, is what Is compares.
 */
#include "platform/error.h"

namespace vantrel {

namespace {
// Message() and Causes() return references, so the no-error case needs objects that outlive the
// call.
const std::string kNilText = "<nil>";
const std::vector<Error> kNoCauses;
}  // namespace

Error Error::New(std::string message) {
  Error e;
  auto impl = std::make_shared<Impl>();
  impl->message = std::move(message);
  e.impl_ = std::move(impl);
  return e;
}

Error Error::Wrap(Error cause, std::string message) {
  Error e = New(std::move(message));
  if (cause) {
    // impl_ points to a const record, so the cause goes into a copy that then replaces it.
    auto impl = std::make_shared<Impl>(*e.impl_);
    impl->causes.push_back(std::move(cause));
    e.impl_ = std::move(impl);
  }
  return e;
}

Error Error::Join(std::vector<Error> causes, std::string message) {
  Error e = New(std::move(message));
  auto impl = std::make_shared<Impl>(*e.impl_);
  for (auto& c : causes) {
    // Empty errors are dropped, so they never show up in Causes().
    if (c) impl->causes.push_back(std::move(c));
  }
  e.impl_ = std::move(impl);
  return e;
}

const std::string& Error::Message() const { return impl_ ? impl_->message : kNilText; }

Error Error::Unwrap() const {
  if (!impl_ || impl_->causes.empty()) return {};
  return impl_->causes.front();
}

const std::vector<Error>& Error::Causes() const { return impl_ ? impl_->causes : kNoCauses; }

bool Is(const Error& err, const Error& target) {
  // No error matches only no error.
  if (!err || !target) return !err && !target;
  if (err.SameAs(target)) return true;
  for (const Error& c : err.Causes()) {
    if (Is(c, target)) return true;
  }
  return false;
}

const Error kErrCanceled = Error::New("context canceled");
const Error kErrDeadlineExceeded = Error::New("context deadline exceeded");

}  // namespace vantrel
