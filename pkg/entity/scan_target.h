// The target of a select or group-by scan: a caller's list that the runtime's
// row scanner fills with one element per result row (plain values for a
// one-column result, or records through their sqlrt::ScanFields). Made from a
// pointer to the list; the list must outlive the scan.
#pragma once

#include <any>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/sql/driver.h"
#include "platform/sql/scan.h"

namespace vantrel::entity {

class ScanTarget {
 public:
  template <class T>
  ScanTarget(std::vector<T>* list) : impl_(std::make_shared<Impl<T>>(list)) {}  // NOLINT: implicit by design

  // The row function that appends to the list; a null list refuses the
  // first row.
  sqlrt::RowFunc Rows() const { return impl_->Rows(); }
  // The list pointer as the innermost querier returns it.
  std::any Ref() const { return impl_->Ref(); }
  // Takes back what an interceptor chain returned: a pointer to another
  // list of the same type is copied from, a list of the same type is
  // stored; anything else (and a null list) changes nothing.
  void Take(const std::any& value) const { impl_->Take(value); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual sqlrt::RowFunc Rows() const = 0;
    virtual std::any Ref() const = 0;
    virtual void Take(const std::any& value) const = 0;
  };
  template <class T>
  struct Impl final : Base {
    explicit Impl(std::vector<T>* l) : list(l) {}
    sqlrt::RowFunc Rows() const override {
      if (list == nullptr) {
        return [](const sqlrt::Row&) -> Error { return Error::New("entity: scan into a null list"); };
      }
      return sqlrt::SliceScanner(*list);
    }
    std::any Ref() const override { return list; }
    void Take(const std::any& value) const override {
      if (list == nullptr) return;
      if (auto* p = std::any_cast<std::vector<T>*>(&value)) {
        if (*p != nullptr && *p != list) *list = **p;
      } else if (auto* v = std::any_cast<std::vector<T>>(&value)) {
        *list = *v;
      }
    }
    std::vector<T>* list;
  };

  std::shared_ptr<const Base> impl_;
};

}  // namespace vantrel::entity
