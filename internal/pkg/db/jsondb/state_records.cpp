/*
 * Converts the two state records to and from JSON objects. Encode writes the members under fixed
 * keys and Decode reads them back by the same keys, so a key has to be changed in both places or
 * stored values are no longer found.
 */
#include "internal/pkg/db/jsondb/state_records.h"

namespace vantrel::internal::jsondb {

void KestradStateRecord::Encode(JsonWriter& w) const {
  w.BeginObject();
  w.Key("name");
  w.String(name);
  w.Key("description");
  w.String(description);
  // A null tag is left out just like an absent one, so the file does not tell the two apart.
  if (tag && !tag->is_null()) {
    w.Key("tag");
    vantrel::jsondb::WriteValue(w, *tag);
  }
  w.Key("ended");
  w.Bool(ended);
  w.Key("collection_state");
  w.String(collection_state);
  w.Key("validation");
  w.String(validation);
  w.Key("id_uploaded");
  w.Bool(id_uploaded);
  w.Key("name_and_description_uploaded");
  w.Bool(name_and_description_uploaded);
  w.Key("ended_uploaded");
  w.Bool(ended_uploaded);
  w.Key("tag_uploaded");
  w.Bool(tag_uploaded);
  w.Key("completed_uploaded");
  w.Bool(completed_uploaded);
  w.EndObject();
}

// Fills the members in place and does not reset them first, so callers start from a freshly
// constructed record.
void KestradStateRecord::Decode(vantrel::jsondb::FieldReader& r) {
  r.String("name", name);
  r.String("description", description);
  r.Any("tag", tag);
  r.Bool("ended", ended);
  r.String("collection_state", collection_state);
  r.String("validation", validation);
  r.Bool("id_uploaded", id_uploaded);
  r.Bool("name_and_description_uploaded", name_and_description_uploaded);
  r.Bool("ended_uploaded", ended_uploaded);
  r.Bool("tag_uploaded", tag_uploaded);
  r.Bool("completed_uploaded", completed_uploaded);
}

// The keys are written even for unset values: a default record gives an empty upload method and
// two zeros.
void KestradSeqStateRecord::Encode(JsonWriter& w) const {
  w.BeginObject();
  w.Key("upload_method");
  w.String(upload_method);
  w.Key("total_chunk_size");
  w.Uint(total_chunk_size);
  w.Key("total_chunk_count");
  w.Uint(total_chunk_count);
  w.EndObject();
}

void KestradSeqStateRecord::Decode(vantrel::jsondb::FieldReader& r) {
  r.String("upload_method", upload_method);
  r.Uint64("total_chunk_size", total_chunk_size);
  r.Uint64("total_chunk_count", total_chunk_count);
}

}  // namespace vantrel::internal::jsondb
