/*
 * Keeps at most one Qt translator installed, held in a function-local static pointer.
 */
#include "platform/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool AfxLoadQtTranslations(const QLocale& locale)
{
    static QTranslator* translator = nullptr;
    if (!QCoreApplication::instance())
        return false;
    // The earlier translator is removed and deleted before the new load, so a failed load leaves
    // none installed.
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    auto* t = new QTranslator;
    if (!t->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}
