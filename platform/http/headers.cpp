/*
 * Keeps header fields in the order they were added, duplicates included, and finds them by a
 * linear scan that ignores the case of names.
 */
#include <strings.h>

#include <algorithm>

#include "platform/http/transport.h"

namespace vantrel::http {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  // Equal sizes are checked first, so one length bounds both reads; a string_view need not end in
  // NUL.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Get returns a reference, so a missing name needs a string that outlives the call.
const std::string kEmpty;

}  // namespace

void Headers::Add(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value)});
}

void Headers::Set(std::string name, std::string value) {
  // Must come before the move, while name still holds its text.
  Del(name);
  Add(std::move(name), std::move(value));
}

void Headers::Del(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return SameName(f.name, name); });
}

const std::string& Headers::Get(std::string_view name) const {
  for (const Field& f : fields_) {
    if (SameName(f.name, name)) return f.value;
  }
  return kEmpty;
}

// The views point into the stored fields and hold only until those change.
std::vector<std::string_view> Headers::Values(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const Field& f : fields_) {
    if (SameName(f.name, name)) out.push_back(f.value);
  }
  return out;
}

bool Headers::Has(std::string_view name) const {
  return std::ranges::any_of(fields_, [&](const Field& f) { return SameName(f.name, name); });
}

}  // namespace vantrel::http
