/*
 * Parses XML by pulling: each PullReader::next call yields one event (text, CDATA, start, empty or
 * end tag, or the end) and exposes the name, text or attributes for it. next passes declarations
 * and comments to skip_markup and tags to read_tag. read_tag checks nesting against the open_
 * stack and collects attributes through read_attributes and keep_first_of_each_name. The first
 * error, or the end, is stored in final_ and returned by every later call. Text and attribute
 * values keep their entity references until decode_entities, which attribute() applies.
 */
#include "core/xml_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "core/json_text.h"

namespace kestrova::xml {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A name ends at white space, "/", ">" or "="; quotes, "<" and "&" never belong to one.
bool is_name(std::string_view s) {
  if (s.empty()) return false;
  return std::none_of(s.begin(), s.end(), [](char c) {
    return is_space(c) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c == '/' || c == '=';
  });
}

// Drops every repeat of a name after its first occurrence; the rest keep document order. Most
// tags have a handful of attributes, where looking back through them is cheapest. A tag with many
// (a hostile one may have a million) has its names sorted once: n log n comparisons whatever the
// names are, where a hash table's cost would depend on how the chosen names fall into it.
void keep_first_of_each_name(std::vector<Attribute>& attributes) {
  // Up to sixteen attributes, the look-back costs at most 120 name comparisons.
  constexpr std::size_t kLookBackLimit = 16;
  const std::size_t n = attributes.size();
  if (n <= kLookBackLimit) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view name = attributes[i].name;
      const auto end = attributes.begin() + static_cast<std::ptrdiff_t>(kept);
      if (std::none_of(attributes.begin(), end, [&](const Attribute& a) { return a.name == name; })) {
        attributes[kept++] = attributes[i];
      }
    }
    attributes.resize(kept);
    return;
  }
  // The first eight bytes of a name, big-endian, order most pairs without touching the text again.
  struct Key {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Key> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view name = attributes[i].name;
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      // Shorter names are padded with zero bytes, so "id" sorts before "ids", as a string
      // comparison would put them.
      prefix = (prefix << 8) | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
    }
    keys[i] = Key{prefix, static_cast<std::uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // Names that agree in their first eight bytes fall back to a full comparison, and the index
    // breaks ties. The order is then total, and each group of equal names starts with its earliest
    // one.
    if (int order = attributes[a.index].name.compare(attributes[b.index].name); order != 0) return order < 0;
    return a.index < b.index;  // equal names: the first in the document leads
  });
  // Each run of equal names is compared with its first, the one kept: every later copy is a
  // repeat, the third and after as much as the second.
  std::vector<bool> repeat(n, false);
  for (std::size_t first = 0, i = 1; i < n; ++i) {
    const Key& lead = keys[first];
    if (keys[i].prefix == lead.prefix && attributes[keys[i].index].name == attributes[lead.index].name) {
      repeat[keys[i].index] = true;
    } else {
      first = i;
    }
  }
  std::size_t kept = 0;
  // Compacting in index order keeps the survivors in document order.
  for (std::size_t i = 0; i < n; ++i) {
    if (!repeat[i]) attributes[kept++] = attributes[i];
  }
  attributes.resize(kept);
}

}  // namespace

std::optional<std::string> decode_entities(std::string_view raw) {
  std::size_t amp = raw.find('&');
  if (amp == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (amp != std::string_view::npos) {
    out.append(raw.substr(i, amp - i));
    std::size_t semi = raw.find(';', amp + 1);
    // An "&" with no later ";" makes the whole value undecodable. So does any name other than the
    // five predefined ones or a character reference.
    if (semi == std::string_view::npos) return std::nullopt;
    std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "apos") out += '\'';
    else if (name == "quot") out += '"';
    else if (name.size() > 1 && name[0] == '#') {
      // Only a lower-case "x" marks hexadecimal: "&#x41;" and "&#65;" both give "A", while
      // "&#X41;" reaches from_chars as the decimal digits "X41" and fails.
      bool hex = name[1] == 'x';
      std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      if (digits.empty()) return std::nullopt;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // Every digit must be consumed and the value must fit in 32 bits, so "&#65x;" or a
      // twenty-digit number fails here.
      if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
      // Zero, values beyond U+10FFFF and UTF-16 surrogate halves are refused.
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
      append_utf8(out, cp);
    } else {
      return std::nullopt;
    }
    i = semi + 1;
    amp = raw.find('&', i);
  }
  out.append(raw.substr(i));
  return out;
}

std::optional<std::string_view> PullReader::raw_attribute(std::string_view name) const {
  for (const auto& a : attributes_) {
    if (a.name == name) return a.raw_value;
  }
  return std::nullopt;
}

std::optional<std::string> PullReader::attribute(std::string_view name) const {
  auto raw = raw_attribute(name);
  if (!raw) return std::nullopt;
  // An attribute whose entities cannot be decoded reads as an empty string; a missing one gives
  // none.
  return decode_entities(*raw).value_or(std::string());
}

Result<Event> PullReader::fail_at(std::size_t offset, std::string message) {
  // Storing the error in final_ makes every later next() return this same failure.
  final_ = fail("XML error at byte " + std::to_string(offset) + ": " + std::move(message));
  return *final_;
}

Result<Event> PullReader::next() {
  if (final_) return *final_;
  if (pos_ == 0 && text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  while (true) {
    if (pos_ >= text_.size()) {
      // Reaching the end with elements still open is an error. Otherwise End is stored and
      // repeated.
      if (!open_.empty()) return fail_at(pos_, "the text ends with <" + std::string(open_.back()) + "> still open");
      final_ = Event::End;
      return *final_;
    }
    if (text_[pos_] != '<') {
      std::size_t lt = std::min(text_.find('<', pos_), text_.size());
      // Text runs to the next "<" and is trimmed of ASCII white space, so white space between tags
      // yields no event.
      std::string_view content = trim(text_.substr(pos_, lt - pos_));
      pos_ = lt;
      if (content.empty()) continue;
      text_value_ = content;
      return Event::Text;
    }
    std::string_view rest = text_.substr(pos_);
    if (rest.starts_with("<?") || rest.starts_with("<!")) {
      if (rest.starts_with("<![CDATA[")) {
        // 9 is the length of "<![CDATA[". The content comes back as written, untrimmed and
        // undecoded.
        std::size_t end = text_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return fail_at(pos_, "a CDATA section is not closed");
        text_value_ = text_.substr(pos_ + 9, end - pos_ - 9);
        pos_ = end + 3;
        return Event::CData;
      }
      if (!skip_markup()) return fail_at(pos_, "the text ends inside markup");
      continue;
    }
    return read_tag();
  }
}

// Passes over "<?…?>", "<!--…-->" and "<!DOCTYPE …>" (with an internal subset in brackets).
bool PullReader::skip_markup() {
  std::string_view rest = text_.substr(pos_);
  std::size_t end = std::string_view::npos;
  std::size_t tail = 0;
  if (rest.starts_with("<?")) {
    end = rest.find("?>", 2);
    tail = 2;
  } else if (rest.starts_with("<!--")) {
    end = rest.find("-->", 4);
    tail = 3;
  } else {
    // For any other "<!", the first ">" outside quotes and brackets ends it, so declarations
    // inside a DOCTYPE's internal subset do not end it early.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 2; i < rest.size(); ++i) {
      char c = rest[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      } else if (c == '>' && depth <= 0) {
        end = i;
        break;
      }
    }
    tail = 1;
  }
  if (end == std::string_view::npos) return false;
  // `end` is an offset within rest and `tail` is the terminator's length. For "<?xml?>", "?>" is
  // found at 5, so pos_ advances 7 bytes.
  pos_ += end + tail;
  return true;
}

Result<Event> PullReader::read_tag() {
  const std::size_t start = pos_;
  // The tag ends at the first ">" outside quotes.
  char quote = 0;
  std::size_t i = pos_ + 1;
  for (; i < text_.size(); ++i) {
    char c = text_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    } else if (c == '<') {
      return fail_at(i, "\"<\" inside a tag");
    }
  }
  if (i >= text_.size()) return fail_at(start, "the text ends inside a tag");
  std::string_view inside = text_.substr(start + 1, i - start - 1);
  pos_ = i + 1;

  if (inside.starts_with('/')) {
    std::string_view name = trim(inside.substr(1));
    if (!is_name(name)) return fail_at(start, "an end tag without a name");
    if (open_.empty()) return fail_at(start, "end tag </" + std::string(name) + "> with no element open");
    // An end tag must name the innermost open element, compared byte for byte.
    if (open_.back() != name) {
      return fail_at(start, "end tag </" + std::string(name) + "> does not close <" + std::string(open_.back()) + ">");
    }
    open_.pop_back();
    name_ = name;
    return Event::EndTag;
  }

  // A "/" just before ">" makes an empty tag, which is never pushed on open_. "<br/>" and "<br />"
  // both give the name "br".
  bool empty = inside.ends_with('/');
  if (empty) inside.remove_suffix(1);
  std::size_t name_end = 0;
  while (name_end < inside.size() && !is_space(inside[name_end])) ++name_end;
  std::string_view name = inside.substr(0, name_end);
  if (!is_name(name)) return fail_at(start, "a tag without a valid name");
  name_ = name;
  read_attributes(inside.substr(name_end));
  keep_first_of_each_name(attributes_);
  if (empty) return Event::EmptyTag;
  open_.push_back(name);
  return Event::StartTag;
}

void PullReader::read_attributes(std::string_view s) {
  attributes_.clear();
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && is_space(s[i])) ++i;
  };
  auto skip_word = [&] {
    while (i < s.size() && !is_space(s[i])) ++i;
  };
  while (true) {
    skip_space();
    if (i >= s.size()) return;
    std::size_t name_start = i;
    while (i < s.size() && !is_space(s[i]) && s[i] != '=') ++i;
    std::string_view name = s.substr(name_start, i - name_start);
    skip_space();
    // A bare name is skipped, and scanning resumes at the character after it, which begins the
    // next name.
    if (i >= s.size() || s[i] != '=') continue;  // a name alone: malformed, skipped
    ++i;
    skip_space();
    if (i >= s.size()) return;
    char q = s[i];
    if (q != '"' && q != '\'') {  // a value without quotes: malformed, skipped
      skip_word();
      continue;
    }
    std::size_t close = s.find(q, i + 1);
    if (close == std::string_view::npos) return;  // an unclosed quote takes the rest of the tag
    std::string_view value = s.substr(i + 1, close - i - 1);
    i = close + 1;
    // A name failing is_name, such as one holding a quote, is dropped only after its value is
    // consumed.
    if (is_name(name)) attributes_.push_back(Attribute{name, value});
  }
}

}  // namespace kestrova::xml
