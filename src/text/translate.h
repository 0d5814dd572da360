// Texts in the user's language through gettext (text domain "zembrix"). The texts in the code are the
// source strings and what the C locale shows; the catalogues (po/) give the other languages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zembrix {

// Marks a text for the catalogues where it is defined (a constant); Tr translates it where it is used.
constexpr const char* TrMark(const char* msgid) {
  return msgid;
}

// The text in the language of LC_MESSAGES, or `msgid` itself when no catalogue has it.
const char* Tr(const char* msgid);

// Tr(msgid) with each "%s" replaced by the next argument, in order.
std::string TrFormat(const char* msgid, std::initializer_list<std::string_view> arguments);

// "%s byte"-like texts with the count in place of "%s": the form for n from the catalogue's plural rule
// (`one` and `many` are the C texts, for n == 1 and otherwise).
std::string TrCounted(const char* one, const char* many, std::int64_t n);

// Takes the user's language for messages (LC_MESSAGES and LC_CTYPE from the environment; numbers keep
// the C locale, so that output for scripts does not change) and finds the catalogues: share/locale next
// to the executable's bin/, the build tree's bin/locale, then the install prefix's share/locale.
void StartTranslations();

}  // namespace zembrix
