#pragma once
// Schema files laid out in many ways, from a fixed seed: the inputs of the
// differential test against gofmt.
#include <cstdint>
#include <string>
#include <vector>

namespace vexlin::formattest {

std::vector<std::string> GenerateLayouts(int count, std::uint32_t seed);

// Schema files laid out token by token, with white space and comments
// wherever the grammar allows them.
std::vector<std::string> GenerateChaosLayouts(int count, std::uint32_t seed);

// Schema files with doc comments of every shape that doc text knows.
std::vector<std::string> GenerateDocLayouts(int count, std::uint32_t seed);

// Go source shaped like generated code, in a varied layout.
std::vector<std::string> GenerateGoLayouts(int count, std::uint32_t seed);

}  // namespace vexlin::formattest
