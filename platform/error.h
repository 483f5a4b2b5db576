// Error values in the style the whole tool uses: an error is a cheap,
// immutable, shared value with a message, an optional wrapped cause (or
// several, for joined errors) and an optional typed payload. A
// default-constructed Error is "no error", so functions without a result
// return Error and callers test it with `if (err)`.
//
//   Error Open() { ... return Errorf("failed to open '{}': {}", path, cause); }
//   if (Is(err, kErrNotFound)) ...
//   if (auto* r = As<ServerReply>(err)) ... r->StatusCode ...
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vantrel {

class [[nodiscard]] Error {
 public:
  Error() = default;  // no error

  // A new error with the given text and no cause (errors.New).
  static Error New(std::string message);
  // An error with the full text `message` that wraps `cause`.
  static Error Wrap(Error cause, std::string message);
  // An error carrying a typed payload, found again with As<P>. The payload's
  // text is `message`; `cause` is optional.
  template <class P>
  static Error WithPayload(P payload, std::string message, Error cause = {}) {
    Error e = Wrap(std::move(cause), std::move(message));
    auto impl = std::make_shared<Impl>(*e.impl_);
    impl->payload = std::make_shared<const P>(std::move(payload));
    impl->payload_type = std::type_index(typeid(P));
    e.impl_ = std::move(impl);
    return e;
  }
  // Several errors in one value; Is and As search every one of them.
  static Error Join(std::vector<Error> causes, std::string message);

  explicit operator bool() const { return impl_ != nullptr; }
  bool IsNil() const { return impl_ == nullptr; }

  // The full text ("<nil>" for no error).
  const std::string& Message() const;
  // The directly wrapped error (the first one of a joined error).
  Error Unwrap() const;
  const std::vector<Error>& Causes() const;

  // Identity: two errors are the same when they are copies of one value.
  bool SameAs(const Error& other) const { return impl_ == other.impl_; }

  template <class P>
  const P* Payload() const {
    if (!impl_ || !impl_->payload || impl_->payload_type != std::type_index(typeid(P))) return nullptr;
    return static_cast<const P*>(impl_->payload.get());
  }

 private:
  struct Impl {
    std::string message;
    std::vector<Error> causes;
    std::shared_ptr<const void> payload;
    std::type_index payload_type = std::type_index(typeid(void));
  };
  std::shared_ptr<const Impl> impl_;
};

template <class T>
using Result = std::expected<T, Error>;

// Returns the error of a failed Result as an unexpected value, for
// `return Fail(err);` in functions that return Result<T>.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }

// True when `target` is `err` or one of the errors it wraps (errors.Is).
bool Is(const Error& err, const Error& target);

// The first payload of type P along the chain of `err` (errors.As), or null.
template <class P>
const P* As(const Error& err) {
  if (!err) return nullptr;
  if (const P* p = err.Payload<P>()) return p;
  for (const Error& c : err.Causes()) {
    if (const P* p = As<P>(c)) return p;
  }
  return nullptr;
}

namespace detail {
inline Error FirstError() { return {}; }
template <class A, class... R>
Error FirstError(const A& a, const R&... rest) {
  if constexpr (std::is_same_v<std::decay_t<A>, Error>) {
    if (a) return a;
  }
  return FirstError(rest...);
}
}  // namespace detail

// fmt.Errorf: formats the text with fmt syntax; the first Error argument
// (the `%w` of the text) becomes the wrapped cause.
template <class... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  Error cause = detail::FirstError(args...);
  std::string text = fmt::format(f, std::forward<Args>(args)...);
  if (cause) return Error::Wrap(std::move(cause), std::move(text));
  return Error::New(std::move(text));
}

// The sentinel errors of a cancelled or expired Context.
extern const Error kErrCanceled;          // "context canceled"
extern const Error kErrDeadlineExceeded;  // "context deadline exceeded"

}  // namespace vantrel

template <>
struct fmt::formatter<vantrel::Error> : fmt::formatter<std::string_view> {
  auto format(const vantrel::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.Message(), ctx);
  }
};
