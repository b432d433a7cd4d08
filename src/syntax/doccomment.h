#pragma once
// The Go formatter's rewriting of doc comments: a comment group that
// stands unindented right above a top-level declaration or the package
// clause is reparsed as doc text (paragraphs, headings, lists, code
// blocks) and printed back in its one canonical form, "//x" as "// x".
#include <string>
#include <string_view>
#include <vector>

namespace vexlin::syntax {

// FormatDocComment takes the texts of one comment group, each with its
// markers ("//..." or "/*...*/"), and returns the texts to print in its
// place. Groups that are not doc text (a one-line /* */ comment, a
// comment of starred lines, a mix of both forms) come back as they are;
// a group of blank "//" lines comes back empty. Directives such as
// "//go:generate" move to the end, after a "//" line.
std::vector<std::string> FormatDocComment(const std::vector<std::string>& list);

// IsDirective reports whether the text after "//" is a tool directive
// ("go:embed x", "line 10", "export f", ...), which is never reflowed.
bool IsDirective(const std::string& after_slashes);

// IsSpaceRune is Go's unicode.IsSpace: the ASCII blanks, U+0085, U+00A0
// and the other runes of the White_Space property.
bool IsSpaceRune(char32_t r);

// TrimRightSpace drops the white space (IsSpaceRune) at the end of s, as
// gofmt does at the end of every comment line.
std::string_view TrimRightSpace(std::string_view s);

// TrimSpaceRunes drops the white space at both ends of s.
std::string_view TrimSpaceRunes(std::string_view s);

}  // namespace vexlin::syntax
