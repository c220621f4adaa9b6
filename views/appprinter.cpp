/*
 * Creates the shared printer on first use and deletes it in a post routine when QCoreApplication
 * goes.
 */
#include "views/appprinter.h"

#include <QCoreApplication>
#include <QPrinter>

namespace {

QPrinter *g_printer = nullptr;

void dropPrinter()
{
    delete g_printer;
    g_printer = nullptr;
}

} // namespace

QPrinter &AppPrinter()
{
    if (!g_printer) {
        g_printer = new QPrinter;
        qAddPostRoutine(dropPrinter);
    }
    return *g_printer;
}
