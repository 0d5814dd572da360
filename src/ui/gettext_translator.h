// Routes the windows' tr() texts through gettext, so that the window and the core share one catalogue
// per language (domain "zembrix"); a text without a translation comes back as it is.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace zembrix {

class GettextTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source_text, const char* disambiguation = nullptr,
                    int n = -1) const override;
};

// Installs Qt's own catalogue (the buttons of message boxes, the file dialog) for `locale` from Qt's
// translations directory; false when there is none for that language (Qt's texts stay English).
bool InstallQtTranslations(const QLocale& locale);

}  // namespace zembrix
