#include "platform/sql/scan.h"

namespace vantrel::sqlrt {

namespace {
const Error kStub = Error::New("sqlrt: scanning not implemented yet");
}

std::string_view TypeName(const ScanHolder&) { return "?"; }
Error ScanColumn(const Row&, int, ScanHolder&) { return kStub; }
Error ScanValue(const Row&, int, std::string&) { return kStub; }
Error ScanValue(const Row&, int, Bytes&) { return kStub; }
Error ScanValue(const Row&, int, bool&) { return kStub; }
Error ScanValue(const Row&, int, int64_t&) { return kStub; }
Error ScanValue(const Row&, int, int32_t&) { return kStub; }
Error ScanValue(const Row&, int, uint32_t&) { return kStub; }
Error ScanValue(const Row&, int, uint64_t&) { return kStub; }
Error ScanValue(const Row&, int, double&) { return kStub; }
Error ScanValue(const Row&, int, Uuid&) { return kStub; }

namespace detail {
Error ColumnError(const Row&, int, const Error& cause) { return cause; }
Error PlainListColumnsError(int) { return kStub; }
Error MissingFieldError(std::string_view) { return kStub; }
}  // namespace detail

}  // namespace vantrel::sqlrt
