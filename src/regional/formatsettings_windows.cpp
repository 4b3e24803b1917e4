#include "regional/formatsettings.h"
#include "regional/windowslocale.h"

#include <string>

#include <windows.h>

namespace sorvanti::regional {

namespace {

QString item(const wchar_t* locale, LCTYPE type)
{
    const int size = GetLocaleInfoEx(locale, type, nullptr, 0);
    if (size <= 1)
        return {};
    std::wstring buffer(std::size_t(size), L'\0');
    const int written = GetLocaleInfoEx(locale, type, buffer.data(), size);
    return written > 1 ? QString::fromWCharArray(buffer.data(), written - 1) : QString();
}

// The names' items follow each other: LOCALE_SMONTHNAME1 to 12 and so on.
QStringList items(const wchar_t* locale, LCTYPE first, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << item(locale, first + LCTYPE(i));
    return out;
}

// Null: the user's own settings, as the regional settings panel has them.
FormatSettings read(const wchar_t* locale)
{
    WindowsLocaleInfo info;
    info.currencyDigits = item(locale, LOCALE_ICURRDIGITS);
    info.decimal = item(locale, LOCALE_SDECIMAL);
    info.thousands = item(locale, LOCALE_STHOUSAND);
    info.currencySymbol = item(locale, LOCALE_SCURRENCY);
    info.positiveCurrency = item(locale, LOCALE_ICURRENCY);
    info.negativeCurrency = item(locale, LOCALE_INEGCURR);
    info.shortDate = item(locale, LOCALE_SSHORTDATE);
    info.monthNames = items(locale, LOCALE_SMONTHNAME1, 12);
    info.shortMonthNames = items(locale, LOCALE_SABBREVMONTHNAME1, 12);
    info.dayNames = items(locale, LOCALE_SDAYNAME1, 7);
    info.shortDayNames = items(locale, LOCALE_SABBREVDAYNAME1, 7);
    FormatSettings fs = formatSettingsFrom(info);
    // "pt-BR", which QLocale reads as it reads "pt_BR".
    if (const QString name = item(locale, LOCALE_SNAME); !name.isEmpty())
        fs.collationLocale = fs.timeLocale = name;
    // DMPAPER_LETTER and DMPAPER_LEGAL; A4 for the rest.
    const QString paper = item(locale, LOCALE_IPAPERSIZE);
    if (paper == QLatin1String("1") || paper == QLatin1String("5")) {
        fs.paperWidthMm = 216;
        fs.paperHeightMm = paper == QLatin1String("1") ? 279 : 356;
    }
    return fs;
}

} // namespace

FormatSettings FormatSettings::fromEnvironment()
{
    return read(LOCALE_NAME_USER_DEFAULT);
}

FormatSettings FormatSettings::fromLocaleName(const char* name)
{
    // The C library's "pt_BR.UTF-8" is Windows' "pt-BR"; an empty name is
    // the user's own settings, as it is for the C library.
    const QString windowsName =
        QString::fromLatin1(name ? name : "").section(u'.', 0, 0).section(u'@', 0, 0).replace(u'_', u'-');
    if (windowsName.isEmpty())
        return fromEnvironment();
    const std::wstring wide = windowsName.toStdWString();
    if (!IsValidLocaleName(wide.c_str()))
        return FormatSettings();
    return read(wide.c_str());
}

} // namespace sorvanti::regional
