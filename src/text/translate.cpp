// gettext binding: the domain, where its catalogues are, and %s filling.
#include "text/translate.h"

#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zembrix {
namespace {

constexpr const char* kDomain = "zembrix";

std::filesystem::path CatalogueRoot() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  std::vector<fs::path> candidates;
  if (!error) {
    candidates.push_back(exe.parent_path().parent_path() / "share" / "locale");
    candidates.push_back(exe.parent_path() / "locale");
  }
  candidates.push_back(fs::path(ZEMBRIX_INSTALL_PREFIX) / "share" / "locale");
  for (const fs::path& dir : candidates) {
    if (fs::exists(dir / "ru" / "LC_MESSAGES" / "zembrix.mo", error) ||
        fs::exists(dir / "en" / "LC_MESSAGES" / "zembrix.mo", error))
      return dir;
  }
  return candidates.back();
}

// `pattern` with each "%s" replaced by the next argument, in order.
std::string Filled(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::string text;
  auto next = arguments.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != arguments.end()) {
      text += *next++;
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

}  // namespace

const char* Tr(const char* msgid) {
  return dgettext(kDomain, msgid);
}

std::string TrFormat(const char* msgid, std::initializer_list<std::string_view> arguments) {
  return Filled(Tr(msgid), arguments);
}

std::string TrCounted(const char* one, const char* many, std::int64_t n) {
  // The plural rule takes an unsigned long; counts here are never negative.
  const unsigned long count = n < 0 ? 0UL : static_cast<unsigned long>(n);
  return Filled(dngettext(kDomain, one, many, count), {std::to_string(n)});
}

void StartTranslations() {
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  bindtextdomain(kDomain, CatalogueRoot().c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
}

}  // namespace zembrix
