/*
 * Builds message text from pieces and shortens long text by bytes.
 */
#include "pkg/log/text.h"

namespace vantrel::log {

std::string Join(const std::vector<Piece>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && !pieces[i - 1].is_text && !pieces[i].is_text) out += ' ';
    out += pieces[i].text;
  }
  return out;
}

std::string AbbreviateText(std::string text, size_t max) {
  if (text.size() <= max) return text;
  // A max of 64 keeps 61 bytes; the test stops the unsigned subtraction from wrapping.
  size_t keep = max >= 3 ? max - 3 : 0;
  text.resize(keep);
  text += "...";
  return text;
}

}  // namespace vantrel::log
