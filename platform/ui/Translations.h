// Qt's own texts (the edit fields' right-click menu, ...) in the user's language.
#pragma once

class QLocale;

// Loads Qt's translations for the locale from the system's Qt translations
// folder, replacing any loaded earlier. Returns false when there are none
// (the texts stay in English).
bool AfxLoadQtTranslations(const QLocale& locale);
