/*
 * Chooses between Japanese and English and loads the matching Qt translators. ChooseLanguage gives
 * the code that InstallTranslations expects; the latter drops the previous set before loading, so
 * a failed load leaves no translator of ours installed. The loaded translators are owned by one
 * static list.
 */
#include "platform/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

const QString kJapanese = QStringLiteral("ja");
const QString kEnglish = QStringLiteral("en");

// Ours, not the application's: a program or test without an application object (or one
// that outlives it) must not leak them.
std::vector<std::unique_ptr<QTranslator>> &installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// "ja", "ja_JP.UTF-8", "ja_JP@x"; LANGUAGE may list several, the first counts.
bool isJapaneseLocale(const QString &value)
{
    const QString first = value.section(QLatin1Char(':'), 0, 0);
    // An exact "ja" is already handled, so a third character exists here: "ja_JP" passes on its
    // "_", while "jav" does not.
    return first == kJapanese
           || (first.startsWith(kJapanese) && QStringLiteral("_.@-").contains(first.at(2)));
}

bool install(const QString &name, const QString &folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder))
        return false;
    // Without an application object the translator is only kept in the list, and the load still
    // counts as success.
    if (QCoreApplication::instance())
        QCoreApplication::installTranslator(translator.get());
    installed().push_back(std::move(translator));
    return true;
}

} // namespace

QString ChooseLanguage(const QString &override)
{
    if (override == kJapanese || override == kEnglish)
        return override;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return isJapaneseLocale(value) ? kJapanese : kEnglish;
    }
    return kEnglish;
}

bool InstallTranslations(const QString &lang)
{
    // The application holds plain pointers, so translators are taken out of it before the list
    // destroys them.
    if (QCoreApplication::instance()) {
        for (const std::unique_ptr<QTranslator> &translator : installed())
            QCoreApplication::removeTranslator(translator.get());
    }
    installed().clear();
    if (lang == kEnglish)
        return install(QStringLiteral("lumox_en"), QStringLiteral(":/i18n"));
    if (lang == kJapanese)
        return install(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return false;
}
