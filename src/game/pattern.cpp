// Glob segments and "**" spans of the file guard's path patterns.
#include "game/pattern.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/fmt.h"
#include "base/utf8.h"

namespace vxo::game {
namespace {

struct Token {
  enum class Kind { Literal, Any, Star, Class };
  Kind kind = Kind::Literal;
  char32_t ch = 0;                                    // Literal
  bool negated = false;                               // Class
  std::vector<std::pair<char32_t, char32_t>> ranges{};  // Class, inclusive
};

// The characters of a text: valid UTF-8 sequences as their code points, each byte of
// invalid UTF-8 as U+DC80..U+DCFF (surrogates, which valid UTF-8 never yields), so that
// equal characters always mean equal bytes.
std::u32string characters(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  while (!s.empty()) {
    utf8::Decoded d = utf8::Decode(s);
    out += d.rune == utf8::kInvalid ? static_cast<char32_t>(0xDC00 + static_cast<unsigned char>(s[0])) : d.rune;
    s.remove_prefix(d.size);
  }
  return out;
}

std::string text(char32_t c) {
  std::string out;
  utf8::Append(out, c);
  return out;
}

Error unclosedClass() { return Error(R"("[" opens a character class that is never closed)"); }

// One character of a class at g[i], "\" escapes included; advances i.
Result<char32_t> classChar(std::u32string_view g, size_t& i) {
  char32_t c = g[i++];
  if (c == '\\') {
    if (i == g.size()) return Fail(unclosedClass());
    c = g[i++];
  }
  // Paths are matched one segment at a time, so such a class could never match.
  if (c == '/') return Fail(Error(R"(a character class cannot hold "/")"));
  return c;
}

// The class whose "[" is just before g[i]; advances i past its "]".
Result<Token> compileClass(std::u32string_view g, size_t& i) {
  Token t{.kind = Token::Kind::Class};
  if (i < g.size() && g[i] == '^') {
    t.negated = true;
    ++i;
  }
  const size_t first = i;
  while (true) {
    if (i == g.size()) return Fail(unclosedClass());
    if (g[i] == ']' && i > first) {  // "]" first stands for itself
      ++i;
      return t;
    }
    auto lo = classChar(g, i);
    if (!lo) return Fail(lo);
    char32_t hi = *lo;
    // "-" first or last stands for itself.
    if (i + 1 < g.size() && g[i] == '-' && g[i + 1] != ']') {
      ++i;
      auto h = classChar(g, i);
      if (!h) return Fail(h);
      hi = *h;
      if (hi < *lo) return Fail(Errorf("character range %q is reversed", text(*lo) + "-" + text(hi)));
    }
    t.ranges.emplace_back(*lo, hi);
  }
}

Result<std::vector<Token>> compile(std::u32string_view g) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < g.size()) {
    char32_t c = g[i++];
    switch (c) {
      case '*':
        // Two stars in a row act as one.
        if (out.empty() || out.back().kind != Token::Kind::Star) out.push_back({.kind = Token::Kind::Star});
        break;
      case '?':
        out.push_back({.kind = Token::Kind::Any});
        break;
      case '\\':
        if (i == g.size()) return Fail(Error(R"("\" at the end escapes nothing)"));
        out.push_back({.kind = Token::Kind::Literal, .ch = g[i++]});
        break;
      case '[': {
        auto cls = compileClass(g, i);
        if (!cls) return Fail(cls);
        out.push_back(std::move(*cls));
        break;
      }
      default:
        out.push_back({.kind = Token::Kind::Literal, .ch = c});
    }
  }
  return out;
}

bool matchOne(const Token& t, char32_t c) {
  switch (t.kind) {
    case Token::Kind::Literal: return c == t.ch;
    case Token::Kind::Any: return true;
    case Token::Kind::Class: {
      bool in = std::any_of(t.ranges.begin(), t.ranges.end(), [c](const auto& r) { return r.first <= c && c <= r.second; });
      return in != t.negated;
    }
    case Token::Kind::Star: break;
  }
  return false;
}

// Every token but "*" takes exactly one character, so on a mismatch it is enough to let
// the latest "*" take one character more: linear in practice, never exponential.
bool matchTokens(const std::vector<Token>& tokens, std::u32string_view name) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t t = 0, s = 0, starT = kNone, starS = 0;
  while (s < name.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::Kind::Star) {
      starT = t++;
      starS = s;
      continue;
    }
    if (t < tokens.size() && matchOne(tokens[t], name[s])) {
      ++t;
      ++s;
      continue;
    }
    if (starT == kNone) return false;
    t = starT + 1;
    s = ++starS;
  }
  while (t < tokens.size() && tokens[t].kind == Token::Kind::Star) ++t;
  return t == tokens.size();
}

std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    size_t slash = s.find('/');
    out.push_back(s.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    s.remove_prefix(slash + 1);
  }
}

}  // namespace

Result<bool> globMatch(std::string_view glob, std::string_view name) {
  auto tokens = compile(characters(glob));
  if (!tokens) return Fail(tokens);
  return matchTokens(*tokens, characters(name));
}

bool matchSegments(const std::vector<std::string_view>& pattern, const std::vector<std::string_view>& path) {
  std::vector<std::u32string> names;
  names.reserve(path.size());
  for (std::string_view p : path) names.push_back(characters(p));
  // reach[s]: the pattern segments so far can use up exactly the first s path segments.
  // Walking the pattern once over this set is what trying every split point of each
  // "**" amounts to, without the blow-up of retrying for several "**".
  std::vector<char> reach(path.size() + 1, 0);
  reach[0] = 1;
  for (std::string_view segment : pattern) {
    if (segment == "**") {
      auto first = std::find(reach.begin(), reach.end(), 1);
      std::fill(first, reach.end(), 1);
      continue;
    }
    auto tokens = compile(characters(segment));
    if (!tokens) return false;
    std::vector<char> next(reach.size(), 0);
    bool any = false;
    for (size_t s = 0; s < names.size(); ++s) {
      if (reach[s] && matchTokens(*tokens, names[s])) {
        next[s + 1] = 1;
        any = true;
      }
    }
    if (!any) return false;
    reach = std::move(next);
  }
  return reach.back() != 0;
}

bool matchPattern(std::string_view pattern, std::string_view path) {
  return matchSegments(split(pattern), split(path));
}

}  // namespace vxo::game
