/*
 * Wraps ICU for UTF-8 text: normalization goes through the NFC Normalizer2 instance, and both full
 * case mappings share one root-locale UCaseMap through map_case. The scanning functions step
 * through characters with next_char or U8_PREV, so an invalid byte reads as U+FFFD or stops the
 * scan. On any ICU failure, the input comes back unchanged instead of an error.
 */
#include "core/unicode_text.h"

#include <memory>

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace kestrova {
namespace {

// Reads the character at `i` (advancing it); invalid bytes read as one U+FFFD each.
UChar32 next_char(std::string_view text, std::int32_t& i) {
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  // U8_NEXT yields a negative value for an invalid sequence, so callers only ever see a real code
  // point.
  return c < 0 ? 0xFFFD : c;
}

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

const UCaseMap* root_case_map() {
  // The map is opened once, on first use, with the empty (root) locale, so the mapping does not
  // depend on the user's language; a function-local static is initialized only once even when
  // several threads call this.
  static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode err = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &err));
  }();
  return map.get();
}

template <class Map>
std::string map_case(std::string_view text, Map map) {
  if (text.empty()) return {};
  // Eight spare bytes cover small growth. On U_BUFFER_OVERFLOW_ERROR, ICU also returns the length
  // it needs, so the second attempt gets a buffer of exactly that size.
  std::string out(text.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    const std::int32_t n = map(root_case_map(), out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                               static_cast<std::int32_t>(text.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    // On any other failure, or if the second attempt overflows as well, the text comes back
    // unmapped.
    if (U_FAILURE(err)) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

}  // namespace

std::string to_nfc(std::string_view text) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err)) return std::string(text);
  const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
  // Text that is already composed, the usual case, is copied without running the normalizer.
  if (nfc->isNormalizedUTF8(piece, err) && U_SUCCESS(err)) return std::string(text);
  err = U_ZERO_ERROR;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  nfc->normalizeUTF8(0, piece, sink, nullptr, err);
  if (U_FAILURE(err)) return std::string(text);
  return out;
}

std::string to_upper_full(std::string_view text) { return map_case(text, ucasemap_utf8ToUpper); }

std::string to_lower_full(std::string_view text) { return map_case(text, ucasemap_utf8ToLower); }

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so none matches and the result
    // stays valid UTF-8.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::int32_t start = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  while (start < n) {
    std::int32_t i = start;
    if (!u_hasBinaryProperty(next_char(text, i), UCHAR_WHITE_SPACE)) break;
    start = i;
  }
  std::int32_t end = n;
  while (end > start) {
    std::int32_t i = end;
    UChar32 c;
    // Passing `start` as the lower bound keeps the backward scan out of the part already trimmed
    // at the front. An invalid sequence stops the scan.
    U8_PREV(text.data(), start, i, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = i;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string_view first_character(std::string_view text) {
  if (text.empty()) return text;
  std::int32_t i = 0;
  next_char(text, i);
  return text.substr(0, static_cast<std::size_t>(i));
}

// For example, "٣4x" at 0 gives bytes 3, digits 2, ascii false: U+0663 takes two bytes, "4" one,
// and "x" is not Nd.
DigitRun decimal_digits_at(std::string_view text, std::size_t at, std::size_t max_digits) {
  DigitRun run;
  auto i = static_cast<std::int32_t>(at);
  const auto n = static_cast<std::int32_t>(text.size());
  while (i < n && run.digits < max_digits) {
    std::int32_t next = i;
    const UChar32 c = next_char(text, next);
    if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER) break;
    if (c < '0' || c > '9') run.ascii = false;
    run.bytes += static_cast<std::size_t>(next - i);
    ++run.digits;
    i = next;
  }
  return run;
}

}  // namespace kestrova
