#pragma once
// The interface language. The source texts are Japanese; English comes from our own
// translation, embedded in the program, and Japanese adds Qt's own for its standard dialogs.
#include <QString>

// "ja" or "en": the override when it is one of those, else the locale of the environment,
// the first of LC_ALL, LC_MESSAGES, LANG and LANGUAGE that is set and not empty: Japanese
// for a "ja" locale, English for anything else (an unset locale too).
QString ChooseLanguage(const QString &override = QString());

// Replaces the translators installed before with those of the language: ours for "en",
// Qt's qtbase_ja for "ja". False when a translation file could not be loaded or the
// language is neither; the source texts show then.
bool InstallTranslations(const QString &lang);
