#include "settings/inifile.h"

#include "core/secret.h"
#include "core/win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#endif

namespace sorvanti {

namespace {

// Far beyond any real settings file; stops a stray disk image or log named
// like it from taking the program's memory at start-up.
constexpr qint64 kMaxFileSize = qint64(64) * 1024 * 1024;

[[noreturn]] void fail(const QString& fileName, const QString& why)
{
    throw EIniFileException(
        QStringLiteral("The settings file \"%1\" cannot be read: %2").arg(QDir::toNativeSeparators(fileName), why));
}

[[noreturn]] void failTooLarge(const QString& fileName)
{
    fail(fileName, QStringLiteral("it is larger than %1 MiB").arg(kMaxFileSize / (1024 * 1024)));
}

// Windows reads a missing file as an empty one. A link that leads nowhere is
// not missing: it is an entry that cannot be read.
bool isMissing(const QString& fileName)
{
    const QFileInfo info(fileName);
    return !info.exists() && !info.isSymbolicLink();
}

#ifdef Q_OS_WIN

void readFileBytes(const QString& fileName, QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (isMissing(fileName))
            return;
        fail(fileName, file.errorString());
    }
    if (file.isSequential() || !QFileInfo(fileName).isFile())
        fail(fileName, QStringLiteral("it is not a regular file"));
    if (file.size() > kMaxFileSize)
        failTooLarge(fileName);
    bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        fail(fileName, file.errorString());
    if (bytes.size() > kMaxFileSize)
        failTooLarge(fileName);
}

#else

[[noreturn]] void failErrno(const QString& fileName, int error)
{
    fail(fileName, QString::fromStdString(std::generic_category().message(error)));
}

struct FdCloser
{
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Fills a buffer the caller owns and wipes, so that what was read is wiped
// on a failure half way too.
void readFileBytes(const QString& fileName, QByteArray& bytes)
{
    // The encoded name would end at the NUL and name another file.
    if (fileName.contains(QChar(u'\0')))
        fail(fileName, QStringLiteral("the name holds a NUL character"));
    const QByteArray path = QFile::encodeName(fileName);

    // O_NONBLOCK so that a named pipe without a writer cannot stall start-up;
    // it changes nothing for a regular file, and anything else is refused.
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if ((error == ENOENT || error == ENOTDIR) && isMissing(fileName))
            return;
        failErrno(fileName, error);
    }
    const FdCloser closer{fd};

    // Checked on the open descriptor, so the entry cannot be swapped in between.
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        failErrno(fileName, errno);
    if (!S_ISREG(info.st_mode))
        fail(fileName, QStringLiteral("it is not a regular file"));
    if (info.st_size > kMaxFileSize)
        failTooLarge(fileName);

    // One spare byte shows a file that grew since fstat; the size is only a hint.
    bytes = QByteArray(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > kMaxFileSize)
                failTooLarge(fileName);
            // By hand rather than resize(): a reallocation would hand the old
            // block back to the heap unwiped.
            QByteArray larger(std::min<qsizetype>(used + 64 * 1024, kMaxFileSize + 1), Qt::Uninitialized);
            std::memcpy(larger.data(), bytes.constData(), std::size_t(used));
            wipe(bytes);
            bytes = std::move(larger);
        }
        const ssize_t n = ::read(fd, bytes.data() + used, std::size_t(bytes.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failErrno(fileName, errno);
        }
        if (n == 0)
            break;
        used += qsizetype(n);
    }
    if (used > kMaxFileSize)
        failTooLarge(fileName);
    bytes.truncate(used);
}

#endif

QString decodeUtf16(const unsigned char* data, qsizetype size, bool littleEndian)
{
    const qsizetype units = size / 2;
    QString out(units + size % 2, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned char a = data[2 * i];
        const unsigned char b = data[2 * i + 1];
        dst[i] = littleEndian ? char16_t(a | b << 8) : char16_t(b | a << 8);
    }
    if (size % 2)
        dst[units] = u'\uFFFD';
    return out;
}

// Lines end at CR, at LF and at NUL. Windows stops a value at a NUL in any
// case, and this way no name or value carries one on into the C strings of
// the database client. All three become LF once, after decoding, so that the
// scans below find line ends with Qt's vectorised search; CR LF then makes an
// empty line in between, which is skipped like any other.
void unifyLineEnds(QString& text)
{
    char16_t* chars = reinterpret_cast<char16_t*>(text.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (chars[i] == u'\r' || chars[i] == u'\0')
            chars[i] = u'\n';
    }
}

constexpr bool isBlank(char16_t c) noexcept
{
    return c == u' ' || c == u'\t';
}

const char16_t* skipBlanks(const char16_t* p, const char16_t* end) noexcept
{
    while (p != end && isBlank(*p))
        ++p;
    return p;
}

// From a line start to the first character of the next line that holds more
// than blanks: empty and blank lines mean nothing to either scan.
const char16_t* skipEmptyLines(const char16_t* p, const char16_t* end) noexcept
{
    while (p != end && (isBlank(*p) || *p == u'\n'))
        ++p;
    return p;
}

const char16_t* lineEnd(const char16_t* p, const char16_t* end) noexcept
{
    // Most lines are short: a few characters are looked at here before the
    // vectorised search is worth its call.
    for (const char16_t* stop = end - p > 32 ? p + 32 : end; p != stop; ++p) {
        if (*p == u'\n')
            return p;
    }
    const qsizetype at = QStringView(p, end).indexOf(u'\n');
    return at < 0 ? end : p + at;
}

const char16_t* nextLine(const char16_t* p, const char16_t* end) noexcept
{
    p = lineEnd(p, end);
    return p == end ? p : p + 1;
}

QStringView trimBlanks(QStringView text) noexcept
{
    const char16_t* begin = skipBlanks(text.utf16(), text.utf16() + text.size());
    const char16_t* end = text.utf16() + text.size();
    while (end != begin && isBlank(end[-1]))
        --end;
    return QStringView(begin, end);
}

// The name of the section header whose line has its first non-blank character
// at p, if the line is one. A '[' without a ']' makes no header; the line is
// then read like any other.
std::optional<QStringView> headerName(const char16_t* p, const char16_t* end) noexcept
{
    if (p == end || *p != u'[')
        return std::nullopt;
    const QStringView rest(p + 1, lineEnd(p, end));
    const qsizetype close = rest.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return trimBlanks(rest.first(close));
}

// Where the lines of the first section of that name begin. A later section of
// the same name is never consulted, as on Windows.
std::optional<qsizetype> findSection(QStringView text, QStringView name)
{
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    for (const char16_t* p = skipEmptyLines(begin, end); p != end; p = skipEmptyLines(nextLine(p, end), end)) {
        const std::optional<QStringView> header = headerName(p, end);
        if (header && header->compare(name, Qt::CaseInsensitive) == 0)
            return nextLine(p, end) - begin;
    }
    return std::nullopt;
}

// The raw value of the first entry of that key in the section whose lines
// start the text; the next header ends it. An entry's name is what comes
// before its first '=', so a key holding '=' or a line end matches none.
std::optional<QStringView> findValue(QStringView section, QStringView key)
{
    for (QChar c : key) {
        if (c == u'=' || c == u'\n' || c == u'\r' || c == u'\0')
            return std::nullopt;
    }
    const char16_t* const end = section.utf16() + section.size();
    const qsizetype length = key.size();

    // Most lines are passed over on their first character. Only ASCII is
    // settled that way: other characters may fold onto ASCII (KELVIN SIGN
    // onto 'k'), so they go to the full comparison.
    const char16_t first = length > 0 ? key.utf16()[0] : u'\0';
    const bool screen = first >= 0x01 && first < 0x80;
    const char16_t firstLower = first >= u'A' && first <= u'Z' ? char16_t(first + 0x20) : first;
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - 0x20) : first;

    for (const char16_t* p = skipEmptyLines(section.utf16(), end); p != end;
         p = skipEmptyLines(nextLine(p, end), end)) {
        const char16_t c = *p;
        if (screen && c < 0x80 && c != firstLower && c != firstUpper) {
            if (c == u'[' && headerName(p, end))
                break;
            continue;
        }
        if (c == u'[' && headerName(p, end))
            break;
        if (c == u';' || end - p < length)
            continue;
        // Case-insensitive equality holds only between texts of one length,
        // so the key is compared with the start of the line.
        if (QStringView(p, length).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const char16_t* const equals = skipBlanks(p + length, end);
        if (equals == end || *equals != u'=')
            continue;
        return trimBlanks(QStringView(equals + 1, lineEnd(equals, end)));
    }
    return std::nullopt;
}

// Quotes first, then the cut, so a quoted value keeps its full length.
QString valueText(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.first(std::min(value.size(), IniFile::kMaxValueLength)).toString();
}

} // namespace

// The text is kept whole and scanned on each lookup: memory stays at the size
// of the text whatever its shape (millions of one-character lines included),
// and the program asks for four keys of one section. The password is in it.
// The section table holds the asked names and offsets, nothing of the file.
struct IniFile::Parsed
{
    QString text;
    std::exception_ptr failure;
    QHash<QString, std::optional<qsizetype>> sections;

    Parsed() = default;
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed() { wipe(text); }
};

namespace {
std::atomic<int> g_liveReaders{0};
} // namespace

IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
    ++g_liveReaders;
}

IniFile::~IniFile()
{
    --g_liveReaders;
}

int IniFile::liveReaders() noexcept
{
    return g_liveReaders;
}

void IniFile::load() const
{
    if (m_parsed)
        return;
    auto parsed = std::make_unique<Parsed>();
    // A failure is kept and raised again: the file is read once either way.
    try {
        struct WipedBytes
        {
            QByteArray bytes;
            WipedBytes() = default;
            WipedBytes(const WipedBytes&) = delete;
            WipedBytes& operator=(const WipedBytes&) = delete;
            ~WipedBytes() { wipe(bytes); }
        } raw;
        readFileBytes(m_fileName, raw.bytes);
        parsed->text = decodeText(raw.bytes);
        unifyLineEnds(parsed->text);
    } catch (...) {
        parsed->failure = std::current_exception();
    }
    m_parsed = std::move(parsed);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    load();
    if (m_parsed->failure)
        std::rethrow_exception(m_parsed->failure);

    // Names in the file lose their blanks, so the asked ones do too, as on Windows.
    const QString sectionName = trimBlanks(section).toString();
    auto found = m_parsed->sections.constFind(sectionName);
    if (found == m_parsed->sections.cend())
        found = m_parsed->sections.insert(sectionName, findSection(m_parsed->text, sectionName));
    const std::optional<qsizetype>& start = *found;
    if (!start)
        return defaultValue;

    const QStringView lines = QStringView(m_parsed->text).sliced(*start);
    if (const std::optional<QStringView> value = findValue(lines, trimBlanks(key)))
        return valueText(*value);
    return defaultValue;
}

bool IniFile::fileExists(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymbolicLink() && !info.exists())
        return true;
    return info.exists() && !info.isDir();
}

QString IniFile::decodeText(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return decodeUtf16(data + 2, size - 2, true);
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return decodeUtf16(data + 2, size - 2, false);
    // After a byte order mark the file is UTF-8 whatever follows; a stray
    // invalid byte becomes U+FFFD.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return QString::fromUtf8(bytes.constData() + 3, size - 3);
    // Qt's decoder is strict (no overlong forms, no surrogates, nothing above
    // U+10FFFF, no sequence cut at the end), so a WIN1252 file is never taken
    // for UTF-8 by accident.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    wipe(text);
    return win1252::decode(bytes);
}

} // namespace sorvanti
