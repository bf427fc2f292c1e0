/*
 * Converts text between encodings with iconv and raises letters to capitals. Decoding and
 * transliteration both open a descriptor, run it through one shared loop and close it, and both
 * leave their output empty on failure. Transliteration and capitals beyond ASCII use one lazily
 * made locale, so neither depends on the locale the program runs in; without it transliteration
 * fails and such letters stay as they are.
 */
#include "platform/pc/text_encoding.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>

#include "platform/pc/utf8.h"

namespace platform {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Runs the whole of in through cd into *out, growing it as needed, then
// ends the output (a stateful encoding's closing shift). False at the first
// byte that cannot be converted, with *stopped its offset.
bool RunIconv(iconv_t cd, std::string_view in, std::string* out, size_t* stopped) {
  // A first guess, not a bound: 100 box-drawing bytes need 300 in UTF-8, so 216 overflows and the
  // buffer doubles to 432.
  out->assign(in.size() * 2 + 16, '\0');
  char* in_at = const_cast<char*>(in.data());  // iconv does not write the input
  size_t in_left = in.size();
  size_t written = 0;
  bool flushed = false;
  while (!flushed) {
    // Taken afresh on each pass, since growing the string may move its storage.
    char* out_at = out->data() + written;
    size_t out_left = out->size() - written;
    const bool input_done = in_left == 0;
    const size_t result = input_done ? iconv(cd, nullptr, nullptr, &out_at, &out_left)
                                     : iconv(cd, &in_at, &in_left, &out_at, &out_left);
    written = static_cast<size_t>(out_at - out->data());
    if (result == static_cast<size_t>(-1)) {
      // After E2BIG the loop resumes where iconv stopped, keeping input and output already done.
      // Other errors end it, including a sequence cut short at the end of the input.
      if (errno != E2BIG) {
        *stopped = in.size() - in_left;
        out->resize(written);
        return false;
      }
      out->resize(out->size() * 2);
    } else if (input_done) {
      flushed = true;
    }
  }
  out->resize(written);
  return true;
}

// The locale whose transliteration the code page 437 spellings come from.
locale_t TransliterationLocale() {
  // Made once and kept for the life of the process; callers must check for null.
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0))
      made = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return made;
  }();
  return locale;
}

}  // namespace

TextDecodeStatus DecodeToUtf8(std::string_view bytes, const char* encoding, std::string* utf8,
                              size_t* bad_offset) {
  // Cleared before bytes is read, so bytes must not be a view of *utf8.
  utf8->clear();
  const iconv_t cd = iconv_open("UTF-8", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return TextDecodeStatus::kUnknownEncoding;
  size_t stopped = 0;
  const bool whole = RunIconv(cd, bytes, utf8, &stopped);
  iconv_close(cd);
  if (!whole) {
    if (bad_offset != nullptr) *bad_offset = stopped;
    utf8->clear();
    return TextDecodeStatus::kInvalidBytes;
  }
  // "UTF-16" reads its byte-order mark; the other names keep it as U+FEFF.
  if (utf8->compare(0, kUtf8ByteOrderMark.size(), kUtf8ByteOrderMark) == 0)
    utf8->erase(0, kUtf8ByteOrderMark.size());
  return TextDecodeStatus::kOk;
}

bool TransliterateToCodePage437(std::string_view utf8_character, std::string* cp437) {
  cp437->clear();
  const locale_t locale = TransliterationLocale();
  if (locale == static_cast<locale_t>(0)) return false;
  // glibc picks transliterations by the thread's current locale, so it is switched before
  // iconv_open and put back on success and failure alike.
  const locale_t previous = uselocale(locale);
  const iconv_t cd = iconv_open("IBM437//TRANSLIT", "UTF-8");
  bool done = false;
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    size_t stopped = 0;
    done = RunIconv(cd, utf8_character, cp437, &stopped);
    iconv_close(cd);
  }
  uselocale(previous);
  // glibc writes "?" for a character it has no spelling for.
  if (utf8_character != "?" && cp437->find('?') != std::string::npos) done = false;
  for (char c : *cp437) {
    const auto byte = static_cast<unsigned char>(c);
    // One such byte rejects the whole spelling; a no-break space, FFh in code page 437, is refused
    // this way.
    if (byte < 0x20 || byte == 0x7F || byte == 0xFF) done = false;
  }
  if (!done) cp437->clear();
  return done;
}

char32_t CapitalLetter(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  const locale_t locale = TransliterationLocale();
  if (locale == static_cast<locale_t>(0) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

std::string Capitals(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto* at = reinterpret_cast<const uint8_t*>(utf8.data() + i);
    const int length = Utf8SequenceLength(*at);
    char32_t c = 0;
    // The length is checked against the remaining text before decoding, so a sequence cut off at
    // the end is not read past.
    if (length > 0 && i + static_cast<size_t>(length) <= utf8.size() &&
        Utf8Decode(at, length, &c)) {
      Utf8Append(CapitalLetter(c), &out);
      i += static_cast<size_t>(length);
    } else {
      // A byte that does not decode is copied unchanged, and decoding resumes at the next one.
      out += utf8[i++];
    }
  }
  return out;
}

}  // namespace platform
