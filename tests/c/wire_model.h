/*
 * Fills a Packages object with one package of structs by setting names, type names, kinds and
 * limits directly. WireModel drives the small helpers, which return references into the containers
 * so that the caller can go on with the new element. A field of struct type needs a second step,
 * refer, after addField. References such as point are held across later AddStruct calls, so the
 * code relies on earlier elements staying in place.
 */
#pragma once
// The structs of tests/vectors/wire.vexl, built by hand, for the tests of
// the generator that must not depend on the schema reader.
#include <string>
#include <utility>
#include <vector>

#include "vexlin/model.h"

namespace vexlin::ctest {

inline Field& addField(Struct& s, std::string name, std::string type, bool list = false) {
  Field& f = s.AddField();
  f.Name = std::move(name);
  f.Type = std::move(type);
  // Reads f.Type because type has been moved from by now. A name without a built-in kind, such as
  // "point", falls back to Kind::Struct, and its TypeRef is left for refer to set.
  f.Kind = BuiltinKind(f.Type).value_or(Kind::Struct);
  f.TypeList = list;
  return f;
}

inline Struct& addStruct(Package& p, std::string name) {
  Struct& s = p.AddStruct();
  s.Name = std::move(name);
  // Takes the first schema file of the package, so addPackage has to push it before structs are
  // added; otherwise the field stays empty.
  s.SchemaFile = p.SchemaFiles.empty() ? "" : p.SchemaFiles.front();
  return s;
}

inline Package& addPackage(Packages& pkgs, std::string name, std::string file) {
  Package& p = pkgs.Add(std::move(name));
  p.SchemaFiles.push_back(std::move(file));
  p.SizeMax = "16 * 1024 * 1024";
  p.ListMax = "64 * 1024";
  return p;
}

inline void refer(Field& f, Struct& s) { f.TypeRef = &s; }

inline Packages WireModel() {
  Packages pkgs;
  Package& p = addPackage(pkgs, "wire", "wire.vexl");
  p.Docs = {"// Package wire holds the structs of the shared byte vectors."};
  Struct& point = addStruct(p, "point");
  point.Docs = {"// Point is the nested struct of the worked example."};
  addField(point, "x", "int32");
  addField(point, "y", "int32");
  Struct& shape = addStruct(p, "shape");
  for (auto [n, t, l] : std::vector<std::tuple<const char*, const char*, bool>>{
           {"id", "uint32", false}, {"delta", "int64", false}, {"closed", "bool", false},
           {"port", "uint16", false}, {"name", "text", false}, {"ratio", "float64", false},
           {"seen", "timestamp", false}, {"tags", "text", true}, {"origin", "point", false},
           {"path", "point", true}}) {
    Field& f = addField(shape, n, t, l);
    if (f.Type == "point") refer(f, point);
  }
  Struct& scalars = addStruct(p, "scalars");
  for (auto [n, t, l] : std::vector<std::tuple<const char*, const char*, bool>>{
           {"u32", "uint32", false}, {"i64", "int64", false},   {"u64", "uint64", false},
           {"u16", "uint16", false}, {"f32", "float32", false}, {"ts", "timestamp", false},
           {"f64", "float64", false}, {"i32", "int32", false},  {"u8", "uint8", false},
           {"b", "bool", false},     {"bin", "binary", false},  {"txt", "text", false},
           {"f64s", "float64", true}, {"bins", "binary", true}, {"txts", "text", true},
           {"f32s", "float32", true}, {"pt", "point", false},   {"pts", "point", true}}) {
    Field& f = addField(scalars, n, t, l);
    if (f.Type == "point") refer(f, point);
  }
  Struct& floats = addStruct(p, "floats");
  addField(floats, "v", "float32", true);
  Struct& node = addStruct(p, "node");
  // The struct refers to itself, which works because node already exists when its field is added.
  refer(addField(node, "next", "node"), node);
  addField(node, "v", "uint8");
  addStruct(p, "empty");
  return pkgs;
}

}  // namespace vexlin::ctest
