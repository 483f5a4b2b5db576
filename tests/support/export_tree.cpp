/*
 * Writes a measurement as a directory of JSON files and raw chunk files, from plain structs that a
 * test fills in. JsonStoreDir only computes the path; WriteJsonStore then creates it and adds one
 * subdirectory per sequence. File output goes through WriteTextFile, which makes missing parents,
 * so the writers above it need no order of their own. StateOf computes totals for a sequence, but
 * the caller must store the result in the sequence's state.
 */
#include "tests/support/export_tree.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::test {

namespace {

using ojson = nlohmann::ordered_json;

// ordered_json keeps keys in the order they were inserted, where plain nlohmann::json would sort
// them.
void WriteJson(const std::filesystem::path& path, const ojson& value) {
  WriteTextFile(path, value.dump(2));
}

}  // namespace

// The size is the sum of the blob lengths, so blobs of 3 and 5 bytes give size 8 and count 2; no
// chunks give zeros.
SequenceState StateOf(const std::vector<ChunkFile>& chunks, std::string upload_method) {
  SequenceState s{.upload_method = std::move(upload_method)};
  for (const ChunkFile& c : chunks) {
    s.total_chunk_size += c.blob.size();
    ++s.total_chunk_count;
  }
  return s;
}

std::string EscapeServerUrl(std::string_view url) {
  std::string s(url);
  if (auto p = s.find("://"); p != std::string::npos) {
    s.replace(p, 3, "+");
    if (auto c = s.find(':', p); c != std::string::npos) s[c] = '#';
  }
  return s;
}

std::filesystem::path JsonStoreDir(const std::filesystem::path& root, std::string_view server_url,
                                   const Uuid& project, std::string_view timestamp) {
  return root / EscapeServerUrl(server_url) / project.String() / std::string(timestamp);
}

std::filesystem::path WriteJsonStore(const std::filesystem::path& dir, const JsonStore& store) {
  std::filesystem::create_directories(dir);
  ojson base_times = ojson::array();
  for (const BaseTimeFile& b : store.base_times) {
    base_times.push_back(
        ojson{{"id", b.id}, {"time", b.time}, {"type", b.type}, {"uploaded", b.uploaded}});
  }
  // An empty list of base times is written as null, not as [].
  WriteJson(dir / "measurement.json",
            ojson{{"format_version", 2},
                  {"measurement_uuid", store.measurement.String()},
                  {"edge_uuid", store.edge.String()},
                  {"base_time_type", store.base_time_type},
                  {"base_times", store.base_times.empty() ? ojson(nullptr) : base_times}});
  if (const auto& st = store.state) {
    ojson state{{"name", st->name}, {"description", st->description}};
    // Going through text turns the plain json tag into an ordered_json; its keys stay sorted, as
    // plain json holds them.
    if (!st->tag.is_null()) state["tag"] = ojson::parse(st->tag.dump());
    state["ended"] = st->ended;
    state["collection_state"] = st->collection_state;
    state["validation"] = st->validation;
    state["id_uploaded"] = st->id_uploaded;
    state["name_and_description_uploaded"] = st->name_and_description_uploaded;
    state["ended_uploaded"] = st->ended_uploaded;
    state["tag_uploaded"] = st->tag_uploaded;
    state["completed_uploaded"] = st->completed_uploaded;
    WriteJson(dir / ".kestrad-state.json", state);
  }
  for (const SequenceDir& seq : store.sequences) {
    std::filesystem::path sdir = dir / seq.uuid.String();
    WriteJson(sdir / "sequence.json",
              ojson{{"format_version", 1},
                    {"sequence_uuid", seq.uuid.String()},
                    {"total_data_points", seq.total_data_points},
                    {"expected_final_sequence_number", seq.expected_final_sequence_number}});
    // Names are the bare id without padding, such as 1.pbstream, so two chunks with the same id
    // leave only the later blob.
    for (const ChunkFile& c : seq.chunks) {
      WriteTextFile(sdir / (std::to_string(c.id) + ".pbstream"), c.blob);
    }
    // The totals are written as given and not compared with the chunks, so a test can store a
    // state that disagrees with them.
    if (const auto& st = seq.state) {
      WriteJson(sdir / ".kestrad-seq-state.json",
                ojson{{"upload_method", st->upload_method},
                      {"total_chunk_size", st->total_chunk_size},
                      {"total_chunk_count", st->total_chunk_count}});
    }
  }
  return dir;
}

void WriteTextFile(const std::filesystem::path& path, std::string_view text) {
  // A bare file name has an empty parent path, for which there is no directory to create.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  // An empty file sets the failbit on `s`, since nothing is inserted, but str() still returns an
  // empty string.
  s << in.rdbuf();
  return s.str();
}

}  // namespace vantrel::test
