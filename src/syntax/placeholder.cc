// Replaced by the Go syntax library.
namespace vexlin::syntax {}
