/*
 * Builds a fixed-size dialog entirely in its constructor; the child widgets have the dialog as
 * parent, so Qt deletes them with it.
 */
#include "shell/aboutdlg.h"

#include "shell/appicon.h"
#include "views/dialogunits.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("100"));
    setWindowTitle(tr("Lumox のﾊﾞｰｼﾞｮﾝ情報"));
    setFont(DialogFont());
    setFixedSize(DluSize(235, 55));

    auto *icon = new QLabel(this);
    // Passing the device pixel ratio gets a pixmap with enough pixels for a scaled display, while
    // it still takes up 32 by 32 logical pixels.
    icon->setPixmap(AppIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
    PlaceDlu(icon, 11, 17, 20, 20);
    auto *version = new QLabel(tr("Lumox Version 1.0"), this);
    version->setObjectName(QStringLiteral("version"));
    PlaceDlu(version, 40, 10, 119, 8);
    auto *copyright = new QLabel(tr("Copyright (C) 2024 Lumox developers"), this);
    PlaceDlu(copyright, 40, 25, 130, 8);
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    PlaceDlu(ok, 178, 7, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
