// The project's JSON layer: one set of reading and writing rules for every
// stored, synced, exported or exchanged JSON form.
//
//   #include "core/json/json.h"
//
//   struct Stamp { Timestamp hlc; std::string device; };       // in core/time/time.h
//
//   // Declare a record once (json_record.h); it reads {"hlc":..,"device":..}
//   // and ["<stamp text>", "<device>"], and writes keys in this order.
//   const JsonRecord<Stamp>& stamp_record() {
//     static const JsonRecord<Stamp> r("Stamp", {json_field("hlc", &Stamp::hlc),
//                                                json_field("device", &Stamp::device)});
//     return r;
//   }
//   JsonStatus json_read(const JsonView& v, Stamp& out) { return stamp_record().read(v, out); }
//   void json_write(JsonWriter& w, const Stamp& s) { stamp_record().write(w, s); }
//
//   JsonResult<Stamp> s = json_parse<Stamp>(text);          // from text (positions in errors)
//   JsonResult<Stamp> t = json_from_value<Stamp>(generic);   // from a generic value
//   std::string compact = json_to_string(*s);                // {"hlc":"...","device":"..."}
//   std::string pretty = json_to_string(*s, JsonLayout::pretty);
//   nlohmann::json g = json_to_value(*s);                    // keys sorted: device, hlc
//   if (!s) log(s.error().to_string());                      // "missing field `hlc` at line 1 column 20"
//
//   // Hand-written writers use JsonWriter directly:
//   JsonWriter w;
//   w.begin_object().field("id", id).field("color", std::optional<PaperColor>{}).end_object();
//
//   // A command argument read from the parsed payload (a generic value):
//   auto args = json_parse_value(payload);                   // last repeat of a key wins
//   std::uint8_t size = 0;
//   if (auto st = json_read(JsonView::of((*args)["fontSize"]), size); !st) { /* st.error().message */ }
//
// Headers: json_error.h (JsonError), json_view.h (JsonDocument, JsonView and the
// refusal texts), json_read.h (typed reading), json_record.h (record
// descriptors), json_writer.h (JsonWriter, number and string forms),
// json_enum.h (unit enums), json_timestamp.h (timestamps and timestamp maps),
// json_patch.h (Patch<T>), store_enums.h (the store's enums).
#pragma once

#include "core/json/json_enum.h"
#include "core/json/json_error.h"
#include "core/json/json_patch.h"
#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/json/json_timestamp.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
