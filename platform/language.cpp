/*
 * Picks the interface language and swaps the application's translators to match. ChooseLanguage
 * yields "ja" or "en", the two values InstallTranslations accepts; that one first removes the
 * translators recorded in a shared list, then loads the new file. The application object must
 * exist by then, as it becomes their parent.
 */
#include "platform/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QTranslator>

namespace {

const QString kJapanese = QStringLiteral("ja");
const QString kEnglish = QStringLiteral("en");

// The application owns the translators and may delete them first; a QPointer then reads null
// instead of dangling.
QList<QPointer<QTranslator>> &installed()
{
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

// "ja", "ja_JP.UTF-8", "ja_JP@x"; LANGUAGE may list several, the first counts.
bool isJapaneseLocale(const QString &value)
{
    const QString first = value.section(QLatin1Char(':'), 0, 0);
    // at(2) is in range: the text starts with "ja" but is not equal to it, so it has a third
    // character. "jav" is refused.
    return first == kJapanese
           || (first.startsWith(kJapanese) && QStringLiteral("_.@-").contains(first.at(2)));
}

bool install(const QString &name, const QString &folder)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed().append(translator);
    return true;
}

} // namespace

QString ChooseLanguage(const QString &override)
{
    if (override == kJapanese || override == kEnglish)
        return override;
    // The first non-empty variable decides alone: LC_ALL=C gives English even when LANG is
    // ja_JP.UTF-8.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return isJapaneseLocale(value) ? kJapanese : kEnglish;
    }
    return kEnglish;
}

bool InstallTranslations(const QString &lang)
{
    for (const QPointer<QTranslator> &translator : std::as_const(installed())) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    installed().clear();
    if (lang == kEnglish)
        return install(QStringLiteral("lumox_en"), QStringLiteral(":/i18n"));
    if (lang == kJapanese)
        return install(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return false;
}
