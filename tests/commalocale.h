/*
 * Lets a test run where numbers are written with a decimal comma. The constructor tries the
 * installed locales first and builds one only if that fails; the destructor puts the former locale
 * back. A test should ask isActive() before relying on the comma, and why() tells what went wrong.
 */
#pragma once
// Switches the process to a locale whose decimal point is a comma (de_DE), generating it
// into a temporary folder with localedef when the machine has none installed.
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

class CommaLocale
{
public:
    // The name is copied into a string, since later setlocale calls may overwrite the buffer it
    // came from.
    CommaLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        if (TrySet())
            return;
        m_dir = std::make_unique<QTemporaryDir>();
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                         m_dir->filePath(QStringLiteral("de_DE.UTF-8"))});
        // The exit code is not looked at, as the second TrySet shows whether a usable locale came
        // out.
        if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit) {
            m_why = QStringLiteral("localedef could not run");
            return;
        }
        // The C library searches LOCPATH for locales, so it must be set before the second try.
        setenv("LOCPATH", QFile::encodeName(m_dir->path()).constData(), 1);
        if (!TrySet())
            m_why = QStringLiteral("no de_DE locale, and localedef could not make one");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_dir)
            unsetenv("LOCPATH");
    }

    bool isActive() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }

private:
    bool TrySet()
    {
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            // A name that is accepted is not enough; the decimal point must really be a comma.
            if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point == std::string(","))
                return true;
        }
        std::setlocale(LC_ALL, m_previous.c_str());
        return false;
    }

    std::string m_previous;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_why;
};
