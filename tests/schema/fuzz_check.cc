#include "fuzz_check.h"

#include <set>
#include <string>
#include <unordered_set>

#include "schema/reader.h"
#include "vexlin/error.h"

namespace vexlin {

namespace {

bool builtin(const std::string& t) {
  static const std::unordered_set<std::string> names = {
      "bool",  "uint8",   "uint16",  "uint32",    "uint64", "int32",
      "int64", "float32", "float64", "timestamp", "text",   "binary"};
  return names.count(t) > 0;
}

std::string checkModel(const Packages& pkgs) {
  std::set<std::string> names, forms;
  for (const Package* p : pkgs) {
    if (!names.insert(p->Name).second) return "package twice: " + p->Name;
    if (p->SchemaFiles.empty()) return "package without a file: " + p->Name;
    for (const auto& s : p->Structs) {
      if (s->Pkg != p) return "struct of another package: " + s->String();
      if (!forms.insert(s->String()).second) return "struct twice: " + s->String();
      if (s->Fields.size() > kMaxFields) return "too many fields: " + s->String();
      for (size_t i = 0; i < s->Fields.size(); i++) {
        const Field& f = *s->Fields[i];
        if (f.Struct != s.get() || f.Index != static_cast<int64_t>(i)) return "bad field " + f.Name;
        if (f.Name.empty() || f.Type.empty()) return "empty name or type: " + f.String();
        if (builtin(f.Type) == (f.TypeRef != nullptr)) return "resolution: " + f.String();
        if (builtin(f.Type) && f.TypeList && f.Type != "text" && f.Type != "binary" &&
            f.Type != "float32" && f.Type != "float64") {
          return "list of " + f.Type + " accepted";
        }
      }
    }
  }
  return "";
}

}  // namespace

std::string CheckSchemaText(std::string_view text) {
  try {
    const Packages pkgs = ParseSources({"fuzz.vexl"}, {std::string(text)});
    return checkModel(pkgs);
  } catch (const Error& e) {
    const std::string msg = e.what();
    if (msg.empty()) return "empty message";
    if (msg.find('\n') != std::string::npos) return "message of several lines: " + msg;
    return "";
  }
}

}  // namespace vexlin
