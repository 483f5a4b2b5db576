#include "internal/pkg/format/info.h"

#include <cerrno>
#include <cstdio>

#include "platform/file.h"
#include "platform/json_writer.h"
#include "platform/sys_error.h"

namespace vantrel::format {

std::string EncodeInfo(const Info& info) {
  JsonWriter w;
  w.BeginObject();
  w.Key("status");
  if (info.Status) {
    const Status& s = *info.Status;
    w.BeginObject();
    w.Key("code");
    w.String(s.Code.String());
    w.Key("error");
    w.String(s.Error);
    w.Key("data_ids");
    // An absent map is written as null, an empty one as {}. The map is sorted, so the ids come out
    // in a stable order.
    if (s.DataIds) {
      w.BeginObject();
      for (const auto& [id, n] : *s.DataIds) {
        w.Key(id);
        w.Int(n);
      }
      w.EndObject();
    } else {
      w.Null();
    }
    w.EndObject();
  } else {
    w.Null();
  }
  w.Key("metrics");
  if (info.Metrics) {
    w.BeginObject();
    w.Key("bitrate");
    w.Uint(info.Metrics->Bitrate);
    w.EndObject();
  } else {
    w.Null();
  }
  w.Key("UpdateTime");
  w.String(info.UpdateTime.FormatRfc3339Nano());
  w.EndObject();
  return w.Take();
}

vantrel::Error WriteInfoFile(const std::string& path, const std::optional<Status>& status,
                             const std::optional<Metrics>& metrics, const Time& time) {
  std::string data = EncodeInfo(Info{status, metrics, time});
  std::string tmp = path + ".tmp";
  if (vantrel::Error err = WriteNewFile(tmp, data, 0664, /*sync=*/false)) return err;
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    return Errorf("rename {} {}: {}", tmp, path, ErrnoText(errno));
  }
  return {};
}

}  // namespace vantrel::format
