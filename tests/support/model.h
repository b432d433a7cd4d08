#pragma once
// Models built in memory for the generators' unit tests: packages stamped
// as the driver stamps them, structs and fields given as tables, and types
// resolved by the reader's own lookup.
#include <string>
#include <vector>

#include "schema/reader.h"
#include "vexlin/model.h"

namespace vexlin::fixture {

struct FieldSpec {
  std::string name;
  std::string type;
  bool list = false;
  std::vector<std::string> docs = {};
};

class ModelBuilder {
 public:
  // Pkg adds a package with the default limits and one schema file named
  // after it (or the files given).
  Package& Pkg(const std::string& name, std::vector<std::string> files = {}) {
    Package& p = pkgs_.Add(name);
    p.SchemaFiles = files.empty() ? std::vector<std::string>{name + ".vexl"} : std::move(files);
    p.SizeMax = "16 * 1024 * 1024";
    p.ListMax = "64 * 1024";
    return p;
  }

  // Add adds a struct of the fields to p; types are resolved by Resolved.
  Struct& Add(Package& p, const std::string& name, const std::vector<FieldSpec>& fields,
              std::vector<std::string> docs = {}) {
    Struct& s = p.AddStruct();
    s.Name = name;
    s.Docs = std::move(docs);
    s.SchemaFile = p.SchemaFiles.front();
    for (const FieldSpec& spec : fields) {
      Field& f = s.AddField();
      f.Name = spec.name;
      f.Type = spec.type;
      f.TypeList = spec.list;
      f.Docs = spec.docs;
    }
    return s;
  }

  // Resolved resolves every field as the reader does (throwing its Error)
  // and gives the model.
  Packages& Resolved() {
    Resolve(pkgs_);
    return pkgs_;
  }

  // Unresolved gives the model as built, for tests of what the reader
  // would refuse.
  Packages& Unresolved() { return pkgs_; }

 private:
  Packages pkgs_;
};

}  // namespace vexlin::fixture
