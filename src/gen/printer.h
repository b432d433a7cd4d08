#pragma once
// The code printer that all targets share. Fixed texts are templates with
// $name$ slots ("$$" prints one "$"). A slot takes a text or a callback
// that prints nested code; a callback slot that stands alone on its line
// prints at that line's depth, and the line vanishes when it prints
// nothing. Indentation is a scope that undoes itself. A slot without a
// value is a programming error: the printer aborts, never printing a
// partial file.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vexlin::gen {

class Printer {
 public:
  using Callback = std::function<void()>;
  // Ref is a slot text that is read where it is, not copied: it must
  // outlive the Emit that prints it (the model's names, a field's code).
  struct Ref {
    std::string_view text;
  };
  // Value is a slot's text or callback; a text is copied unless it is a
  // C string (a literal, as all of them are) or a Ref.
  struct Value {
    Value(std::string s) : v(std::move(s)) {}
    Value(std::string_view s) : v(std::string(s)) {}
    Value(const char* s) : v(std::string_view(s)) {}
    Value(Ref r) : v(r.text) {}
    template <typename F,
              typename = std::enable_if_t<std::is_invocable_r_v<void, F>>>
    Value(F f) : v(Callback(std::move(f))) {}
    std::variant<std::string_view, std::string, Callback> v;
  };
  using Var = std::pair<std::string_view, Value>;

  // indent is the text of one indentation level ("\t" or "  ").
  explicit Printer(std::string indent = "\t") : unit_(std::move(indent)) {}

  // Emit prints a template. A template that starts with a line feed has
  // it dropped, so raw strings can open on their own line.
  void Emit(std::string_view tmpl, std::initializer_list<Var> vars = {});
  void Emit(std::string_view tmpl, const std::vector<Var>& vars);

  // Raw prints text as it is, indenting each line.
  void Raw(std::string_view text);
  // Append prints text that a printer at this one's depth printed already,
  // so that its lines carry their indentation; it starts a line.
  void Append(std::string_view text);

  class Indent {
   public:
    explicit Indent(Printer& p, int levels = 1) : p_(p), saved_(p.indent_) {
      for (int i = 0; i < levels; i++) p_.indent_ += p_.unit_;
    }
    ~Indent() { p_.indent_ = saved_; }
    Indent(const Indent&) = delete;
    Indent& operator=(const Indent&) = delete;

   private:
    Printer& p_;
    std::string saved_;
  };

  // Reserve makes room for n bytes of output, so that a large output is
  // not copied as it grows. Where the system allows, the pages of the room
  // are then mapped a few MiB ahead of the text, in one call each time,
  // instead of one page fault per page.
  void Reserve(size_t n);

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void emit(std::string_view tmpl, const Var* vars, size_t n);
  void put(std::string_view text);
  void mapAhead();

  std::string unit_;
  std::string indent_;
  std::string out_;
  // The output up to mapped_ bytes from mapped_base_ has its pages mapped
  // (or needs none: everything, before a Reserve or where mapping ahead
  // is not to be had).
  const char* mapped_base_ = nullptr;
  size_t mapped_ = static_cast<size_t>(-1);
  bool at_line_start_ = true;
};

}  // namespace vexlin::gen
