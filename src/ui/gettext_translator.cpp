// tr() through gettext.
#include "ui/gettext_translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "text/translate.h"

namespace zembrix {

QString GettextTranslator::translate(const char* context, const char* source_text, const char* disambiguation,
                                     int n) const {
  (void)context;
  (void)disambiguation;
  (void)n;
  if (source_text == nullptr || *source_text == '\0') return {};
  const char* translated = Tr(source_text);
  // An untranslated text is left to Qt, which then shows the source text.
  if (translated == source_text) return {};
  return QString::fromUtf8(translated);
}

bool InstallQtTranslations(const QLocale& locale) {
  // Lives with the application; installed before the program's own catalogue, which Qt asks first and
  // which passes on every text it does not know.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace zembrix
