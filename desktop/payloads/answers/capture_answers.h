// The answers of the capture commands: what detection suggests for a capture
// (the core's CaptureDetection, core/detection/capture.h).
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include "core/detection/capture.h"
#include "core/json/json_writer.h"

namespace quillory {

// {"kind","suggestVault","tags"}
void json_write(JsonWriter& w, const CaptureDetection& v);

}  // namespace quillory
