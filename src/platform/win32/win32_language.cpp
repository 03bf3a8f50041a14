// The language of the layer's own texts. Qt's widgets (file dialogs, standard buttons,
// the context menu of a text field) carry English texts and the translations that
// Debian's Qt translation package installs; the program's choice picks them.
#include "platform/win32/win32_system.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

struct Language {
  WORD primary;
  const char* name;
};

constexpr Language kLanguages[] = {
    {LANG_ENGLISH, "en"}, {LANG_FRENCH, "fr"}, {LANG_GERMAN, "de"}, {LANG_SPANISH, "es"},
    {LANG_ITALIAN, "it"}, {LANG_DUTCH, "nl"}, {LANG_PORTUGUESE, "pt"},
};

LANGID g_language = 0;  // 0: the environment's
std::vector<std::unique_ptr<QTranslator>> g_translators;

const char* name_of(LANGID language) {
  for (const Language& l : kLanguages)
    if (l.primary == PRIMARYLANGID(language)) return l.name;
  return nullptr;
}

LANGID language_of(const QLocale& locale) {
  const QString name = locale.name().left(2);
  for (const Language& l : kLanguages)
    if (name == QLatin1String(l.name)) return MAKELANGID(l.primary, SUBLANG_DEFAULT);
  return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
}

// Qt's texts are written in English: English needs no catalogue.
bool load_texts(const QLocale& locale) {
  std::vector<std::unique_ptr<QTranslator>> loaded;
  if (locale.language() != QLocale::English) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return false;
    loaded.push_back(std::move(translator));
  }
  for (auto& old : g_translators) QCoreApplication::removeTranslator(old.get());
  g_translators = std::move(loaded);
  for (auto& translator : g_translators) QCoreApplication::installTranslator(translator.get());
  return true;
}

}  // namespace

LANGID SetThreadUILanguage(LANGID language) {
  QLocale locale = QLocale::system();
  if (language != 0) {
    const char* name = name_of(language);
    if (!name) return 0;
    locale = QLocale(QString::fromLatin1(name));
  }
  // Before Qt starts the choice is only kept: the layer's start loads it.
  if (QCoreApplication::instance() && !load_texts(locale) && language != 0) return 0;
  g_language = language;
  return language != 0 ? language : language_of(locale);
}

namespace win32 {
void load_ui_language() { SetThreadUILanguage(g_language); }

QLocale ui_locale() {
  const char* name = g_language != 0 ? name_of(g_language) : nullptr;
  return name ? QLocale(QString::fromLatin1(name)) : QLocale::system();
}
}  // namespace win32

LANGID GetThreadUILanguage() { return g_language != 0 ? g_language : language_of(QLocale::system()); }
