#pragma once
#include <string>
#include <string_view>

#include "gen/target.h"
#include "vexlin/model.h"

namespace vexlin {

// GenerateJava renders the Java output for the packages under basedir, in
// memory: one class source per struct and a package-info.java per
// documented package, for the driver to write once every check has passed.
// It first sets the native names in the model. It throws Error on the first
// failure, and on a schema whose Java form would not compile or would merge
// two fields or classes.
gen::Files GenerateJava(const std::string& basedir, Packages& pkgs);

// IsJavaKeyword reports whether s is one of the 50 reserved words of Java.
// The literals true, false and null are not among them.
bool IsJavaKeyword(std::string_view s);

}  // namespace vexlin
