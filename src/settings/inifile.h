#pragma once

#include "core/exceptions.h"

#include <QString>

#include <memory>

namespace sorvanti {

/// The settings file could not be read (no access, not a regular file, too large).
SORVANTI_DECLARE_EXCEPTION(EIniFileException, Exception)

/// Reader of a Windows profile (INI) file, following the conventions of the
/// Windows profile functions on every platform: section and key names match
/// without regard to case, the first matching section and key win, blanks
/// around names and values are dropped, one pair of matching quotes around a
/// value is removed, lines starting with ';' are comments, values are cut to
/// 2047 characters. The file is read once, on the first lookup.
class IniFile final
{
public:
    static constexpr qsizetype kMaxValueLength = 2047;

    explicit IniFile(QString fileName);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& fileName() const noexcept { return m_fileName; }

    /// The value of key in section, or defaultValue when either is missing.
    /// Throws EIniFileException when the file exists but cannot be read.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    /// True when a settings file counts as present at path: a directory entry
    /// of that name exists and is not a folder. A dangling link counts as
    /// present (reading it then fails), so a broken file is reported, not
    /// silently skipped.
    static bool fileExists(const QString& path);

    /// Decodes the raw bytes of a settings file: UTF-16 and UTF-8 with a byte
    /// order mark, valid UTF-8, and otherwise WIN1252.
    static QString decodeText(const QByteArray& bytes);

    /// Readers alive in this process; the settings are read only during start-up.
    static int liveReaders() noexcept;

private:
    void load() const;

    QString m_fileName;
    struct Parsed;
    mutable std::unique_ptr<Parsed> m_parsed;
};

} // namespace sorvanti
