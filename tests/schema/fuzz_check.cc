#include "fuzz_check.h"

#include <set>
#include <string>

#include "gen/target.h"
#include "schema/reader.h"
#include "vexlin/error.h"

namespace vexlin {

namespace {

bool builtin(const std::string& t) { return BuiltinKind(t).has_value(); }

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
        if ((f.Kind == Kind::Struct) != (f.TypeRef != nullptr)) return "kind: " + f.String();
        if (builtin(f.Type) && f.TypeList && f.Type != "text" && f.Type != "binary" &&
            f.Type != "float32" && f.Type != "float64") {
          return "list of " + f.Type + " accepted";
        }
      }
    }
  }
  return "";
}

// oneLine checks a refusal's text.
std::string oneLine(const Error& e) {
  const std::string msg = e.what();
  if (msg.empty()) return "empty message";
  if (msg.find('\n') != std::string::npos) return "message of several lines: " + msg;
  return "";
}

// generate runs one target over a fresh model of the text, as the driver
// stamps it: the target either refuses with one line or renders files.
std::string generate(const gen::Target& t, const std::string& text) {
  Packages pkgs = ParseSources({"fuzz.vexl"}, {text});
  for (Package* p : pkgs) {
    p->SizeMax = "16 * 1024 * 1024";
    p->ListMax = "64 * 1024";
  }
  try {
    const gen::Files files = t.generate("out", pkgs);
    bool structs = false;
    for (const Package* p : pkgs) structs = structs || !p->Structs.empty();
    if (structs && files.empty()) return std::string(t.name) + " wrote no file";
    for (const gen::File& f : files) {
      if (f.path.empty()) return std::string(t.name) + " file without a path";
    }
  } catch (const Error& e) {
    const std::string problem = oneLine(e);
    return problem.empty() ? "" : std::string(t.name) + ": " + problem;
  }
  return "";
}

}  // namespace

std::string CheckSchemaText(std::string_view text, bool generators) {
  try {
    const Packages pkgs = ParseSources({"fuzz.vexl"}, {std::string(text)});
    if (std::string problem = checkModel(pkgs); !problem.empty()) return problem;
    if (!generators || pkgs.empty()) return "";
  } catch (const Error& e) {
    return oneLine(e);
  }
  for (const gen::Target& t : gen::Targets()) {
    if (std::string problem = generate(t, std::string(text)); !problem.empty()) return problem;
  }
  return "";
}

}  // namespace vexlin
