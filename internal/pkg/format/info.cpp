#include "internal/pkg/format/info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/json_writer.h"

namespace vantrel::format {

namespace {

vantrel::Error PathError(const char* op, const std::string& path, int err) {
  return Errorf("{} {}: {}", op, path, std::strerror(err));
}

vantrel::Error WriteWhole(const std::string& path, const std::string& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (fd < 0) return PathError("open", path, errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return PathError("write", path, e);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return PathError("close", path, errno);
  return {};
}

}  // namespace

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
    if (s.DataIDs) {
      w.BeginObject();
      for (const auto& [id, n] : *s.DataIDs) {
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
  w.String(info.UpdateTime.FormatRFC3339Nano());
  w.EndObject();
  return w.Take();
}

vantrel::Error WriteInfoFile(const std::string& path, const std::optional<Status>& status,
                             const std::optional<Metrics>& metrics, const Time& time) {
  std::string data = EncodeInfo(Info{status, metrics, time});
  std::string tmp = path + ".tmp";
  if (vantrel::Error err = WriteWhole(tmp, data)) return err;
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    return Errorf("rename {} {}: {}", tmp, path, std::strerror(errno));
  }
  return {};
}

}  // namespace vantrel::format
