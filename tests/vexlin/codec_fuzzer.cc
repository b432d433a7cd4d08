// libFuzzer target of the record codec: every record that decodes must
// encode again from its JSON to a record that decodes to the same JSON.
// (The record may grow: a nanosecond count of a second or more is carried
// into the seconds, which can then need the wide form; past the limits the
// encoder then refuses it, with its limit breach.) The first input byte picks the struct of the schema
// and the limits (the defaults, or small ones that the input can reach);
// the rest is the record. The schema comes from VEXLIN_FUZZ_SCHEMA.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "record/record.h"
#include "schema/reader.h"
#include "vexlin/error.h"

namespace {

std::vector<std::unique_ptr<vexlin::tool::Codec>>* codecs;

[[noreturn]] void fault(const std::string& what, const std::string& json) {
  std::fprintf(stderr, "codec_fuzzer: %s\njson: %s\n", what.c_str(), json.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* path = std::getenv("VEXLIN_FUZZ_SCHEMA");
  if (!path) {
    std::fprintf(stderr, "codec_fuzzer: set VEXLIN_FUZZ_SCHEMA to a schema file\n");
    std::exit(2);
  }
  // The model lives as long as the process.
  static const vexlin::Packages pkgs = vexlin::ParseFiles({path});
  codecs = new std::vector<std::unique_ptr<vexlin::tool::Codec>>;
  for (const vexlin::Package* p : pkgs) {
    for (const auto& s : p->Structs) {
      codecs->push_back(std::make_unique<vexlin::tool::Codec>(*s, vexlin::tool::Limits{}));
      codecs->push_back(
          std::make_unique<vexlin::tool::Codec>(*s, vexlin::tool::Limits{64, 4, 3}, true));
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const vexlin::tool::Codec& codec = *(*codecs)[data[0] % codecs->size()];
  std::string json;
  const vexlin::tool::Outcome o = codec.Decode(data + 1, size - 1, &json);
  if (o.cls != vexlin::tool::Outcome::kOk) {
    if (!json.empty()) fault("a failed record wrote text", json);
    return 0;
  }
  if (o.length == 0 || o.length > size - 1) fault("record length out of the input", json);
  std::string rec;
  try {
    codec.Encode(json, &rec);
  } catch (const vexlin::Error& e) {
    if (std::string(e.what()).find(" exceeds ") != std::string::npos) return 0;
    fault(std::string("decoded JSON refused: ") + e.what(), json);
  }
  std::string again;
  const vexlin::tool::Outcome back =
      codec.Decode(reinterpret_cast<const uint8_t*>(rec.data()), rec.size(), &again);
  if (back.cls != vexlin::tool::Outcome::kOk || back.length != rec.size()) {
    fault("encoded record does not decode: " + back.message, json);
  }
  if (again != json) fault("round trip changed the JSON to " + again, json);
  return 0;
}
