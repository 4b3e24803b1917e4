// The settings file: the profile-file reader under every rule, encoding and
// directory entry, and the connection settings read through it.

#include "settings/connectionsettings.h"
#include "settings/inifile.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <type_traits>

using sorvanti::Secret;
using sorvanti::SettingsFileError;
using sorvanti::settings::ConnectionSettings;
using sorvanti::settings::readConnectionSettings;
using sorvanti::test::EntryKind;

// Nothing else holds the password: no text of it, and no copy of the whole.
static_assert(std::is_same_v<decltype(ConnectionSettings::password), Secret>);
// Checked at compile time: a change that makes the settings copyable stops the build, so callers
// pass them by reference or move them.
static_assert(!std::is_copy_constructible_v<ConnectionSettings>);

namespace {

// The section asked for by every row that names no other.
const QString kSection = QStringLiteral("Configuracao");
// Stands for "key not found". No test file contains this text as a value, so a missing key can be
// told from one whose value is empty.
const QString kDefault = QStringLiteral("<default>");
// 67,108,864 bytes: a file of this size is still read, one byte more is refused.
constexpr qint64 kCap = qint64(64) * 1024 * 1024;

// Puts the section header in front. The body is taken as it is, so a row may leave out the final
// line break or bring further headers of its own.
QByteArray cfg(const QByteArray& body)
{
    return "[Configuracao]\n" + body;
}

// Writes one UTF-16 code unit after the other, so ã (U+00E3) becomes E3 00 in little endian and 00
// E3 in big endian. A character beyond the BMP is already two units in a QString and needs no case
// of its own.
QByteArray utf16(const QString& text, bool littleEndian, bool withBom = true)
{
    QByteArray out;
    // The mark is U+FEFF in the byte order of the text; leaving it out gives the input for the row
    // without BOM.
    if (withBom)
        out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

// Every byte value, line ends and brackets included.
QByteArray binaryBytes()
{
    // Returns 4096 bytes, 16 rounds of 256. Since 37 is odd, b * 37 modulo 256 meets each byte
    // value once per round, in scattered order: 0, 37, 74 at the start of round 0, then 1, 38, 75
    // at the start of round 1.
    QByteArray out;
    for (int round = 0; round < 16; ++round) {
        for (int b = 0; b < 256; ++b)
            out.append(char((b * 37 + round) & 0xFF));
    }
    return out;
}

// One key of one section, as the profile functions ask for it.
QString valueOf(const QString& path, const QString& section, const QString& key, const QString& defaultValue)
{
    // One key asked gives a list of one, so front() is valid. value_or replaces only a missing
    // entry: a key that is there with nothing after its equals sign comes back as an empty string.
    return sorvanti::ini::readValues(path, section, {key}).front().value_or(defaultValue);
}

// The expected value of the length rows: n times the same character.
QString as(qsizetype n, char16_t c = u'a')
{
    return QString(n, QChar(c));
}

// What a settings path can lead to. Test rows carry it as an int and cast it back with Kind(kind),
// which spares a metatype declaration. Most kinds map onto the shared EntryKind; the sized and
// missing ones are built in makeEntry().
enum Kind : int {
    RegularFile,
    EmptyFile,
    LinkToFile,
    CapSizedFile,
    Missing,
    MissingFolderInPath,
    FileInPlaceOfFolder,
    Folder,
    LinkToFolder,
    DanglingLink,
    LinkLoop,
    Fifo,
    NoReadPermission,
    LargerThanCap,
};

// The effective user id decides, as it does for file permissions. Root passes over the mode bits,
// so the row without read permission expects the value for root and an error for others.
bool isRoot()
{
    return ::geteuid() == 0;
}

} // namespace

// Qt Test runs each slot once per row of the _data slot with the same name. Rows share nothing but
// the folder and the counter: each one works on a fresh path, so no row reads what another left
// behind.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readString_data();
    void readString();

    void decodeText_data();
    void decodeText();

    void directoryEntries_data();
    void directoryEntries();

    void oneScanFillsEveryAskedKey_data();
    void oneScanFillsEveryAskedKey();
    void everySectionIsFound();

    void largeFiles_data();
    void largeFiles();

    void connectionSettings_data();
    void connectionSettings();
    void connectionSettingsFromEntries_data();
    void connectionSettingsFromEntries();

private:
    // These helpers are outside the slots section, so Qt Test does not run them as tests.
    QString newPath();
    QString writeFile(const QByteArray& content, const QString& path = {});
    // Gives the path back through a reference because the QtTest macros inside return without a
    // value, which only a void function allows.
    void makeEntry(Kind kind, QString& path);

    QString m_dir;
    // Counts up over the whole run and is not reset between rows, which keeps the paths distinct.
    int m_count = 0;
};

// Runs before the other slots; if the check fails here, Qt Test runs none of the test functions.
void TestIniFile::initTestCase()
{
    m_dir = sorvanti::test::freshDir(QStringLiteral("ini"));
    QVERIFY(QFileInfo(m_dir).isDir());
}

QString TestIniFile::newPath()
{
    // Only makes up a name, "entry1" first, and creates nothing on disk. The row for a missing
    // file relies on that.
    return m_dir + QStringLiteral("/entry%1").arg(++m_count);
}

// Writes to the path given, or to a new one if it is empty, and returns the path used. It returns
// a value, so it cannot use QVERIFY; a failed write ends the whole run through qFatal instead of
// letting a test go on with half a file.
QString TestIniFile::writeFile(const QByteArray& content, const QString& path)
{
    const QString target = path.isEmpty() ? newPath() : path;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(target));
    // The QFile closes as the function returns, so its buffer is flushed before the caller reads
    // the path.
    return target;
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The section comes last so that most rows can leave it out. An expected kDefault means the
    // entry must not be found, an expected "" that it must be found empty.
    const auto row = [](const char* tag, const QByteArray& content, const QString& key, const QString& expected,
                        const QString& section = kSection) {
        QTest::newRow(tag) << content << section << key << expected;
    };
    const QString host = QStringLiteral("Host");
    const QString senha = QStringLiteral("Senha");

    // Names
    row("key in capitals", cfg("HOST=srv\n"), host, "srv");
    row("section in capitals", "[CONFIGURACAO]\nHost=srv\n", host, "srv");
    row("asked in other case", cfg("local=/db\n"), "LOCAL", "/db", "configuracao");
    // The file has ç, ã and Á where the request has Ç, Ã and á, so the names match only if case
    // folding reaches beyond ASCII.
    row("accented names fold", "[Configura\xc3\xa7\xc3\xa3o]\n\xc3\x81rea=x\n", QStringLiteral("área"), "x",
        QStringLiteral("CONFIGURAÇÃO"));
    // U+212A folds to a plain k, so the key in the file and the one asked for are equal although
    // their byte lengths differ.
    row("non-ASCII folding onto ASCII", cfg(QStringLiteral("\u212Aey=x\n").toUtf8()), "key", "x"); // KELVIN SIGN

    // Blanks
    row("blanks around key and value", cfg(" \t Host \t= \t srv \t\n"), host, "srv");
    // Blanks are dropped both outside the brackets and between the brackets and the name.
    row("blanks around section name", "  [ \tConfiguracao\t ]  \nHost=srv\n", host, "srv");
    row("inner blanks kept", cfg("Host= a  b \n"), host, "a  b");
    // The key is present, so the default must not step in.
    row("empty value is no default", cfg("Host=\n"), host, "");
    row("value of blanks only", cfg("Host= \t \n"), host, "");
    // The names asked for are trimmed like those in the file.
    row("blanks around the asked names", cfg("Host=srv\n"), " \tHost ", "srv", " Configuracao\t");

    // Quotes
    row("double quotes removed", cfg("Senha=\"abc\"\n"), senha, "abc");
    row("single quotes removed", cfg("Senha='abc'\n"), senha, "abc");
    // The order matters: the outer blanks go first, which brings the quotes to the ends, then the
    // quotes go, and what was inside is not trimmed again.
    row("quotes keep blanks inside", cfg("Senha = \" a b \" \n"), senha, " a b ");
    // Only the outermost pair goes, so ""abc"" keeps one pair.
    row("one pair only", cfg("Senha=\"\"abc\"\"\n"), senha, "\"abc\"");
    row("mismatched quotes kept", cfg("Senha=\"abc'\n"), senha, "\"abc'");
    row("opening quote only", cfg("Senha=\"abc\n"), senha, "\"abc");
    row("closing quote only", cfg("Senha=abc'\n"), senha, "abc'");
    // This value starts and ends with the same quote, but it is a single character: a pair takes
    // at least two.
    row("lone quote", cfg("Senha=\"\n"), senha, "\"");
    // The shortest pair there is; removing it leaves an empty value, not a missing one.
    row("empty quotes", cfg("Senha=''\n"), senha, "");
    row("quotes inside kept", cfg("Senha=a\"b\"c\n"), senha, "a\"b\"c");

    // Backslashes: a profile file knows no escapes, so every one is the value's own
    row("UNC path", cfg("local=\\\\srv\\share\\x.fdb\n"), "local", "\\\\srv\\share\\x.fdb");
    // The C++ literal doubles each backslash: the file holds a\\b, and both backslashes must come
    // back.
    row("doubled backslash in a password", cfg("Senha=a\\\\b\n"), senha, "a\\\\b");
    row("backslash before a letter", cfg("Senha=a\\nb\\t\n"), senha, "a\\nb\\t");
    row("backslash before a quote", cfg("Senha=\"a\\\"\n"), senha, "a\\");
    row("backslash before a semicolon", cfg("Senha=a\\;b\n"), senha, "a\\;b");
    // If the backslash joined the lines, Host=x would become part of the password and this key
    // would be missing.
    row("backslash at the end joins no line", cfg("Senha=ab\\\nHost=x\n"), host, "x");
    row("backslash at the end of a value", cfg("Senha=ab\\\nHost=x\n"), senha, "ab\\");
    row("value of backslashes", cfg("Senha=\\\\\\\n"), senha, "\\\\\\");

    // Comments
    row("comment skipped", cfg("; Senha=old\nSenha=new\n"), senha, "new");
    // The blanks in front are skipped before the line is judged, so the semicolon still counts as
    // its first character.
    row("indented comment", cfg("  ;Senha=old\n"), senha, kDefault);
    // A semicolon starts a comment only at the start of a line; further on, it belongs to the
    // value.
    row("semicolon inside value kept", cfg("Senha=a;b ; c\n"), senha, "a;b ; c");
    // With # taken as an ordinary character, the key's name is "#Senha" in full.
    row("hash is no comment", cfg("#Senha=x\n"), "#Senha", "x");
    row("commented header", ";[Configuracao]\nHost=x\n", host, kDefault);
    row("text after header ignored", "[Configuracao] ; main\nHost=x\n", host, "x");

    // Sections and missing entries
    row("missing section", "[Outra]\nHost=x\n", host, kDefault);
    row("missing key", cfg("local=y\n"), host, kDefault);
    row("empty file", "", host, kDefault);
    row("key of another section", "[Outra]\nHost=x\n[Configuracao]\nlocal=y\n", host, kDefault);
    // Lines above the first header belong to no section and are not lent to the one that follows.
    row("entries before any section", "Host=x\n[Configuracao]\nlocal=y\n", host, kDefault);
    row("next header ends the section", cfg("[Outra]\nHost=x\n"), host, kDefault);
    // Without its closing bracket the line neither opens a section nor ends the current one, so
    // Host still belongs to Configuracao.
    row("unclosed bracket is no header", cfg("[Outra\nHost=x\n"), host, "x");
    row("line without equals is no entry", cfg("Host\n"), host, kDefault);
    row("line without equals hides nothing", cfg("Host\nHost=x\n"), host, "x");

    // Duplicates
    row("first key wins", cfg("Host=a\nHost=b\n"), host, "a");
    row("first key wins across case", cfg("HOST=a\nhost=b\n"), host, "a");
    row("first section wins", cfg("Host=a\n[Configuracao]\nHost=b\n"), host, "a");
    // The first section of that name settles the result even where it lacks the key: a second one
    // is not searched as a fallback.
    row("later section not consulted", cfg("local=y\n[configuracao]\nHost=b\n"), host, kDefault);

    // Line ends
    row("CRLF", "[Configuracao]\r\nHost=a\r\nSenha=b\r\n", senha, "b");
    // A CR alone ends a line; otherwise the whole file would be a single line starting with a
    // header.
    row("lone CR", "[Configuracao]\rHost=a\rSenha=b\r", host, "a");
    row("mixed line ends", "[Configuracao]\r\nHost=a\rlocal=c\nSenha=b\n\r", senha, "b");
    row("no final line break", cfg("Senha=b"), senha, "b");

    // Equals signs
    row("equals inside a password", cfg("Senha=a=b==\n"), senha, "a=b==");
    // The line is split at its first equals sign, and the second one opens the value.
    row("equals first in value", cfg("Senha==abc\n"), senha, "=abc");
    row("blanks around inner equals kept", cfg("Senha = a = b \n"), senha, "a = b");

    // Length
    row("2047 kept whole", cfg("Senha=" + QByteArray(2047, 'a')), senha, as(2047));
    // The value has 2048 characters, and the last one, the b, is dropped.
    row("2048 cut", cfg("Senha=" + QByteArray(2047, 'a') + "b\n"), senha, as(2047));
    row("much longer cut to its start", cfg("Senha=" + QByteArray(2047, 'a') + QByteArray(100000, 'b')), senha,
        as(2047));
    // With its quotes the value has 2049 characters. Cutting first would lose the closing quote
    // and leave the opening one in the result; removing the pair first leaves exactly 2047.
    row("quotes removed before the cut", cfg("Senha=\"" + QByteArray(2047, 'a') + "\"\n"), senha, as(2047));
    // Without the quotes 2049 characters remain, and the cut takes both b's.
    row("quoted and too long", cfg("Senha='" + QByteArray(2047, 'a') + "bb'\n"), senha, as(2047));
    // The emoji is the pair D83D DE00. After 2046 letters only its first half fits into 2047
    // units, so the value ends in a lone surrogate.
    row("cut counts UTF-16 units", cfg("Senha=" + QByteArray(2046, 'a') + "\xf0\x9f\x98\x80\n"), senha,
        as(2046) + QChar(0xD83D));
    row("1 MB value", cfg("Senha=" + QByteArray(1024 * 1024, 'z') + "\n"), senha, as(2047, u'z'));

    // Encodings: the same password read back from each
    const QString joao = QStringLiteral("João");
    row("UTF-8", cfg("Senha=Jo\xc3\xa3o\n"), senha, joao);
    // Were the mark left in the text, the first line would not start with a bracket and the
    // section would be missed.
    row("UTF-8 with BOM before the header", "\xef\xbb\xbf[Configuracao]\nSenha=Jo\xc3\xa3o\n", senha, joao);
    row("UTF-16LE with BOM", utf16(QStringLiteral("[Configuracao]\r\nSenha=João\r\n"), true), senha, joao);
    row("UTF-16BE with BOM", utf16(QStringLiteral("[Configuracao]\r\nSenha=João\r\n"), false), senha, joao);
    row("UTF-16 beyond the BMP", utf16(QStringLiteral("[Configuracao]\nSenha=a😀b\n"), true), senha,
        QStringLiteral("a😀b"));
    // The single byte after the last full unit becomes U+FFFD instead of being dropped.
    row("UTF-16 odd last byte", utf16(QStringLiteral("[Configuracao]\nSenha=ab"), true) + "c", senha,
        QStringLiteral("ab\uFFFD"));
    // Without the mark the bytes pass as UTF-8, with a NUL after each character. A NUL ends a
    // line, so no line holds a whole header.
    row("UTF-16 without BOM reads nothing", utf16(QStringLiteral("[Configuracao]\nSenha=ab\n"), true, false), senha,
        kDefault);
    // E3 followed by the letter o is not valid UTF-8, so the file is read as WIN1252, where E3 is
    // ã.
    row("WIN1252 letters", cfg("Senha=Jo\xe3o\n"), senha, joao);
    // In Latin-1 these three bytes would be control characters; WIN1252 has € Š Ÿ there.
    row("WIN1252 0x80 to 0x9F", cfg("Senha=\x80\x8a\x9f\n"), senha, QStringLiteral("€ŠŸ"));
    // C3 A3 alone would be ã in UTF-8, but the lone E3 in the other line makes the whole file
    // WIN1252, and the same two bytes then read as Ã£. The encoding is chosen per file, not per
    // line.
    row("one bad byte makes it all WIN1252", cfg("Host=\xc3\xa3\nSenha=\xe3\n"), host, QStringLiteral("Ã£"));

    // Garbage
    row("NUL ends the value", cfg(QByteArrayLiteral("Senha=ab\0cd\n")), senha, "ab");
    // What follows the NUL counts as a line of its own, so Host is found as an entry.
    row("NUL ends the line", cfg(QByteArrayLiteral("Senha=ab\0Host=x\n")), host, "x");
    // The NUL splits this into a line "Se" and an entry "nha=x", neither of which is the key asked
    // for.
    row("NUL inside a key name", cfg(QByteArrayLiteral("Se\0nha=x\n")), senha, kDefault);
    // The byte FF occurs in the noise and never in UTF-8, so this file is read as WIN1252. The
    // Host line is plain ASCII and the same in both.
    row("binary bytes around the entry", binaryBytes() + "\n" + cfg(binaryBytes() + "\nHost=x\n" + binaryBytes()), host,
        "x");
    row("10 MB line", cfg("Junk=" + QByteArray(10 * 1024 * 1024, 'x') + "\nHost=x\n"), host, "x");
    // The search for the closing bracket must stop at the line end, and the section must go on
    // after it.
    row("10 MB unclosed header", cfg("[" + QByteArray(10 * 1024 * 1024, 'x') + "\nHost=x"), host, "x");
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QCOMPARE(valueOf(writeFile(content), section, key, kDefault), expected);
}

// Tests the decoder by itself, before any splitting into lines, so that characters the reader
// would consume, such as NUL, stay visible in the result.
void TestIniFile::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << QString();
    // QByteArrayLiteral takes its length from the literal; a QByteArray built from a plain char
    // pointer would stop at the NUL.
    QTest::newRow("NUL kept by the decoder")
        << QByteArrayLiteral("a\0b") << QString(QStringLiteral("a") + QChar(0) + QChar(u'b'));

    // Byte order marks
    QTest::newRow("UTF-8 BOM dropped") << QByteArray("\xef\xbb\xbf") + "abc" << QStringLiteral("abc");
    QTest::newRow("UTF-8 BOM alone") << QByteArray("\xef\xbb\xbf") << QString();
    // The mark fixes the encoding: a bad byte after it becomes U+FFFD. Without the mark the same
    // bytes would fall back to WIN1252 and give João.
    QTest::newRow("UTF-8 BOM then a bad byte") << QByteArray("\xef\xbb\xbfJo\xe3o") << QStringLiteral("Jo\uFFFDo");
    QTest::newRow("UTF-16LE BOM") << QByteArrayLiteral("\xff\xfeJ\0\xe3\0") << QStringLiteral("Jã");
    QTest::newRow("UTF-16BE BOM") << QByteArrayLiteral("\xfe\xff\0J\0\xe3") << QStringLiteral("Jã");
    QTest::newRow("UTF-16 BOM alone") << QByteArray("\xff\xfe") << QString();
    // 3D D8 is the unit D83D, the first half of a pair with no second half. It is passed on rather
    // than replaced.
    QTest::newRow("UTF-16 lone surrogate kept") << QByteArray("\xff\xfe\x3d\xd8") << QString(QChar(0xD83D));

    // The edges of valid UTF-8
    QTest::newRow("U+0080") << QByteArray("\xc2\x80") << QString(QChar(0x80));
    // These rows sit on both sides of each limit: U+0800 is the first character of three bytes,
    // U+D7FF and U+E000 enclose the surrogates, U+10000 is the first of four bytes and U+10FFFF
    // the last code point.
    QTest::newRow("U+0800") << QByteArray("\xe0\xa0\x80") << QString(QChar(0x800));
    QTest::newRow("U+D7FF") << QByteArray("\xed\x9f\xbf") << QString(QChar(0xD7FF));
    QTest::newRow("U+E000") << QByteArray("\xee\x80\x80") << QString(QChar(0xE000));
    QTest::newRow("U+10000") << QByteArray("\xf0\x90\x80\x80") << QString::fromUcs4(U"\U00010000", 1);
    QTest::newRow("U+10FFFF") << QByteArray("\xf4\x8f\xbf\xbf") << QString::fromUcs4(U"\U0010FFFF", 1);

    // Not UTF-8, so WIN1252
    QTest::newRow("lone continuation byte") << QByteArray("\x80") << QStringLiteral("€");
    // WIN1252 assigns no character to 81, so it comes through as U+0081 instead of being lost.
    QTest::newRow("undefined WIN1252 byte") << QByteArray("\x81") << QString(QChar(0x81));
    // C3 announces a second byte that does not come, so all of it is read as WIN1252.
    QTest::newRow("truncated sequence") << QByteArray("Jo\xc3") << QStringLiteral("JoÃ");
    // C0 AF would be a slash written in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong two bytes") << QByteArray("\xc0\xaf") << QStringLiteral("À¯");
    // The three bytes would stand for U+07FF, which fits into two.
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x9f\xbf") << QStringLiteral("à\u0178¿");
    // These bytes would give U+D800, a surrogate, which UTF-8 may not encode.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("í\u00a0€");
    // This would be U+110000, one past the last code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("ô\u0090€€");
    QTest::newRow("F5 lead byte") << QByteArray("\xf5\x80\x80\x80") << QStringLiteral("õ€€€");
}

void TestIniFile::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QCOMPARE(sorvanti::ini::decodeText(bytes), expected);
}

// Creates the entry and sets path to where the reader must look. A failed check in here returns
// only from this function, so callers must ask QTest::currentTestFailed() before they go on.
void TestIniFile::makeEntry(Kind kind, QString& path)
{
    path = newPath();
    const QByteArray content = cfg("Host=srv\n");
    // A failure leaves just the lambda, but the test is marked as failed by then.
    const auto shared = [&](EntryKind entry) {
        const QString error = sorvanti::test::makeEntry(entry, path, content);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    };
    switch (kind) {
    case RegularFile: shared(EntryKind::RegularFile); break;
    case EmptyFile: shared(EntryKind::EmptyFile); break;
    case LinkToFile: shared(EntryKind::LinkToFile); break;
    case Folder: shared(EntryKind::Folder); break;
    case LinkToFolder: shared(EntryKind::LinkToFolder); break;
    case DanglingLink: shared(EntryKind::DanglingLink); break;
    case LinkLoop: shared(EntryKind::LinkLoop); break;
    case Fifo: shared(EntryKind::Fifo); break;
    case NoReadPermission: shared(EntryKind::Unreadable); break;
    case CapSizedFile:
    case LargerThanCap:
        // Sparse: the tail reads as NUL bytes.
        writeFile(content, path);
        // truncate() lengthens the few bytes written to 67,108,864 or 67,108,865. The two rows
        // thus differ by one byte, and the Host entry at the start is still there to be found in
        // the smaller one.
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), kind == CapSizedFile ? kCap : kCap + 1), 0);
        break;
    // newPath() has made only a name, so there is nothing at this path.
    case Missing: break;
    case MissingFolderInPath: path = m_dir + QStringLiteral("/nofolder/Sorvanti.INI"); break;
    // The path runs through a regular file, which the system reports with another error (ENOTDIR)
    // than a missing name (ENOENT). Both have to count as missing.
    case FileInPlaceOfFolder: path = writeFile(content) + QStringLiteral("/Sorvanti.INI"); break;
    }
}

// The rule behind the rows: where nothing is at the path, the defaults apply; where something is
// there but cannot be read as a settings file, the reader throws. In the rows that throw, the
// expected text is not compared.
void TestIniFile::directoryEntries_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("expected");

    const QString srv = QStringLiteral("srv");
    QTest::newRow("regular file") << int(RegularFile) << true << false << srv;
    QTest::newRow("empty file") << int(EmptyFile) << true << false << kDefault;
    QTest::newRow("link to a file") << int(LinkToFile) << true << false << srv;
    // The limit itself is still allowed; the row for a larger file goes one byte past it.
    QTest::newRow("file of exactly 64 MiB") << int(CapSizedFile) << true << false << srv;
    // Windows reads a missing file as an empty one.
    QTest::newRow("missing") << int(Missing) << false << false << kDefault;
    QTest::newRow("missing folder in the path") << int(MissingFolderInPath) << false << false << kDefault;
    QTest::newRow("file in place of a folder") << int(FileInPlaceOfFolder) << false << false << kDefault;
    QTest::newRow("folder") << int(Folder) << true << true << QString();
    QTest::newRow("link to a folder") << int(LinkToFolder) << true << true << QString();
    // The link itself is there, so it counts as existing although its target does not.
    // QFileInfo::exists() would follow the link and say no.
    QTest::newRow("dangling link") << int(DanglingLink) << true << true << QString();
    QTest::newRow("link loop") << int(LinkLoop) << true << true << QString();
    QTest::newRow("named pipe") << int(Fifo) << true << true << QString();
    // Root reads a file of mode 000 as any other.
    QTest::newRow("no read permission") << int(NoReadPermission) << true << !isRoot() << (isRoot() ? srv : QString());
    QTest::newRow("larger than 64 MiB") << int(LargerThanCap) << true << true << QString();
}

void TestIniFile::directoryEntries()
{
    QFETCH(int, kind);
    QFETCH(bool, exists);
    QFETCH(bool, throws);
    QFETCH(QString, expected);

    // Root reads it as any file, which this row checks in the root pass; the
    // refusal an ordinary user gets must have run in the unprivileged one.
    if (kind == NoReadPermission) {
        if (isRoot())
            sorvanti::test::leaveToOtherPass(sorvanti::test::Needs::OrdinaryUser);
        else
            sorvanti::test::recordRan(sorvanti::test::Needs::OrdinaryUser);
    }

    QString path;
    makeEntry(Kind(kind), path);
    // Checks that fail inside makeEntry() do not end this function.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sorvanti::ini::fileExists(path), exists);

    // Optional, since only the pipe row needs it, and set up before the first read: opening a pipe
    // for reading normally blocks until a writer opens it.
    std::optional<sorvanti::test::FifoUnblocker> unblocker;
    if (kind == Fifo)
        unblocker.emplace(path);

    // Asked twice: a failure must not turn into defaults on the next read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            // In a row that must throw, control leaves here for the handler; reaching the next
            // line means the entry was wrongly accepted.
            const QString value = valueOf(path, kSection, QStringLiteral("Host"), kDefault);
            QVERIFY2(!throws, "read without an error");
            QCOMPARE(value, expected);
        } catch (const SettingsFileError& e) {
            // In a row that must not throw, this fails with the reader's own message.
            QVERIFY2(throws, qPrintable(e.message()));
            // The message has to name the file, so that the user can tell which one is at fault.
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
    }
    // A pipe is refused without waiting for a writer.
    if (unblocker)
        QVERIFY2(!unblocker->wasNeeded(), "the reader waited for the pipe's writer");
}

void TestIniFile::oneScanFillsEveryAskedKey_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("expected");

    // A shorter name for the tables below: the key was not found.
    const QString none = kDefault;
    QTest::newRow("in the file's order") << cfg("Host=h\nlocal=l\nSenha=s\n") << QStringList{"Host", "local", "Senha"}
                                         << QStringList{"h", "l", "s"};
    QTest::newRow("in another order") << cfg("Host=h\nlocal=l\nSenha=s\n") << QStringList{"Senha", "Host", "local"}
                                      << QStringList{"s", "h", "l"};
    // Both spellings are the same key, and each request gets the first value, a; the line with b
    // is passed over.
    QTest::newRow("a key asked twice") << cfg("Host=a\nHOST=b\n") << QStringList{"Host", "host"}
                                       << QStringList{"a", "a"};
    QTest::newRow("some missing") << cfg("local=l\n") << QStringList{"Host", "local", "Senha"}
                                  << QStringList{none, "l", none};
    QTest::newRow("first of each, entries mixed")
        << cfg("Senha=s1\nHost=h1\nSenha=s2\nlocal=l1\nHost=h2\n") << QStringList{"Host", "Senha", "local"}
        << QStringList{"h1", "s1", "l1"};
    // Senha lies in another section and local in a second Configuracao, so the scan that ended at
    // [Outra] finds neither.
    QTest::newRow("the next header ends them all")
        << cfg("Host=h\n[Outra]\nSenha=s\n[Configuracao]\nlocal=l\n") << QStringList{"Host", "Senha", "local"}
        << QStringList{"h", none, none};
    // Nothing asked gives an empty list, not an error.
    QTest::newRow("no keys") << cfg("Host=h\n") << QStringList{} << QStringList{};
}

void TestIniFile::oneScanFillsEveryAskedKey()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, expected);

    // The views only point into the strings of keys, which therefore has to outlive the call.
    const QList<QStringView> asked(keys.cbegin(), keys.cend());
    QStringList values;
    // The values come back in the order of the request, not of the file. Missing ones are turned
    // into kDefault so that the lists compare as plain strings.
    for (const std::optional<QString>& value : sorvanti::ini::readValues(writeFile(content), kSection, asked))
        values << value.value_or(kDefault);
    QCOMPARE(values, expected);
}

void TestIniFile::everySectionIsFound()
{
    // Both sections have a Host, so a reader that ignored the section would return a for both;
    // local is only in the second.
    const QString path = writeFile("[Configuracao]\nHost=a\n[Outra]\nHost=b\nlocal=c\n");
    const auto host = [&path](const QString& section) {
        return valueOf(path, section, QStringLiteral("Host"), kDefault);
    };
    QCOMPARE(host(kSection), QStringLiteral("a"));
    QCOMPARE(host(QStringLiteral("Outra")), QStringLiteral("b"));
    QCOMPARE(host(QStringLiteral("OUTRA")), QStringLiteral("b"));
    QCOMPARE(host(QStringLiteral("Nenhuma")), kDefault);
    // The key exists in the file but under [Outra], so asking for it in Configuracao must not find
    // it.
    QCOMPARE(valueOf(path, kSection, QStringLiteral("local"), kDefault), kDefault);
}

void TestIniFile::largeFiles_data()
{
    QTest::addColumn<QByteArray>("content");

    constexpr qsizetype size = 10 * 1024 * 1024;
    // Repeats the unit until 10 MiB are reached: "k=v" with its line break makes 2,621,440 lines.
    // The result may run over by less than one unit, which the reserved space allows for.
    const auto fill = [](const QByteArray& unit) {
        QByteArray out;
        out.reserve(size + unit.size());
        while (out.size() < size)
            out.append(unit);
        return out;
    };
    // The leading line break closes a filler that has none, such as the long line or the blanks;
    // without it Host would be glued to the filler's end.
    const QByteArray keys = "\nHost=h\nlocal=l\nUsuario=u\nSenha=s\n";
    QTest::newRow("short lines") << cfg(fill("k=v\n") + keys);
    // Here the filler stands before the header, since any header after it would end the section.
    QTest::newRow("section headers") << fill("[s]\n") + cfg(keys);
    QTest::newRow("comment lines") << cfg(fill(";\n") + keys);
    QTest::newRow("lines without equals") << cfg(fill("x\n") + keys);
    QTest::newRow("one long line") << cfg(QByteArray(size, 'x') + keys);
    QTest::newRow("blanks") << cfg(QByteArray(size, ' ') + keys);
    // E3 before o is not valid UTF-8, so the whole ten megabytes go through the WIN1252 fallback.
    QTest::newRow("WIN1252 bytes") << cfg(fill("Nome=Jo\xe3o\n") + keys);
}

void TestIniFile::largeFiles()
{
    QFETCH(QByteArray, content);

    // Keys after ten megabytes of any shape are still found.
    QStringList values;
    for (const std::optional<QString>& value :
         sorvanti::ini::readValues(writeFile(content), kSection, {u"Host", u"local", u"Usuario", u"Senha"}))
        values << value.value_or(kDefault);
    // The order is that of the request: Host, local, Usuario, Senha.
    QCOMPARE(values, QStringList({"h", "l", "u", "s"}));
}

// The password column holds bytes, as the settings hand the password out in UTF-8 and not as a
// QString.
void TestIniFile::connectionSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("password"); // UTF-8

    const auto row = [](const char* tag, const QByteArray& file, const char* host, const char* location,
                        const char* user, const QByteArray& password) {
        QTest::newRow(tag) << file << QString::fromUtf8(host) << QString::fromUtf8(location) << QString::fromUtf8(user)
                           << password;
    };
    // The password maçã in UTF-8. The rows that store it as WIN1252, UTF-8 and UTF-16 must all
    // give these same bytes.
    const QByteArray maca("ma\xc3\xa7\xc3\xa3");
    row("full file",
        "[Configuracao]\r\nHost=db.example\r\nlocal=/srv/pagto.fdb\r\nUsuario=CAIXA\r\nSenha=masterkey\r\n",
        "db.example", "/srv/pagto.fdb", "CAIXA", "masterkey");
    row("keys in other case, blanks, quotes",
        "[CONFIGURACAO]\nHOST = srv \nLOCAL=C:\\dados\\x.fdb\nusuario=u\nSENHA=\"p w\"\n", "srv", "C:\\dados\\x.fdb",
        "u", "p w");
    row("equals signs in the password", cfg("Senha=a=b;c==\n"), "", "", "", "a=b;c==");
    row("UNC path and backslashes in the password", cfg("local=\\\\srv\\share\\x.fdb\nSenha=a\\\\b\\\n"), "",
        "\\\\srv\\share\\x.fdb", "", "a\\\\b\\");
    // An empty file still gives a settings object with empty fields, unlike a missing file, which
    // gives none.
    row("empty file", QByteArray(), "", "", "", QByteArray());
    row("missing section", "[Outra]\nHost=h\nlocal=l\nSenha=s\n", "", "", "", QByteArray());
    row("host empty, local set", cfg("Host=\nlocal=/dados/x.fdb\n"), "", "/dados/x.fdb", "", QByteArray());
    // The reader's limit holds for the password too: 2047 of the 3000 characters are left.
    row("password cut at 2047", cfg("Senha=" + QByteArray(3000, 'x') + "\n"), "", "", "", QByteArray(2047, 'x'));
    row("WIN1252 password", cfg("Senha=ma\xe7\xe3\n"), "", "", "", maca);
    row("UTF-8 password", cfg("Senha=" + maca + "\n"), "", "", "", maca);
    row("UTF-16 file", utf16(QStringLiteral("[Configuracao]\r\nUsuario=João\r\nSenha=maçã\r\n"), true), "", "", "João",
        maca);
    row("NUL ends the password", cfg(QByteArrayLiteral("Senha=ab\0cd\nHost=h\n")), "h", "", "", "ab");
}

void TestIniFile::connectionSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, host);
    QFETCH(QString, location);
    QFETCH(QString, user);
    QFETCH(QByteArray, password);

    const std::optional<ConnectionSettings> settings = readConnectionSettings(writeFile(file));
    // Present in each of these rows, because the file exists; empty fields are no reason for an
    // empty optional.
    QVERIFY(settings);
    QCOMPARE(settings->host, host);
    QCOMPARE(settings->location, location);
    QCOMPARE(settings->user, user);
    QCOMPARE(settings->password.utf8(), QByteArrayView(password));
    // The colon is there even without a host: an empty host with /dados/x.fdb gives
    // ":/dados/x.fdb", and an empty file gives ":" alone.
    QCOMPARE(settings->databaseString(), host + QLatin1Char(':') + location);
    // The password shows in none of the texts.
    if (!password.isEmpty()) {
        // Done only for a password that is not empty, because every string contains the empty one
        // and the check would fail.
        const QString clear = QString::fromUtf8(password);
        for (const QString& text : {settings->host, settings->location, settings->user, settings->databaseString()})
            QVERIFY(!text.contains(clear));
    }
}

// There are three outcomes: settings, an empty optional where no file is found, and an exception
// where the entry cannot be read. In the rows that throw, the present column is not looked at.
void TestIniFile::connectionSettingsFromEntries_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("throws");

    // Nothing: the window opens unconnected. An error: the start-up box.
    QTest::newRow("regular file") << int(RegularFile) << true << false;
    QTest::newRow("link to a file") << int(LinkToFile) << true << false;
    QTest::newRow("missing file") << int(Missing) << false << false;
    QTest::newRow("missing folder in the path") << int(MissingFolderInPath) << false << false;
    QTest::newRow("folder named like the file") << int(Folder) << true << true;
    QTest::newRow("link to a folder") << int(LinkToFolder) << true << true;
    QTest::newRow("dangling link") << int(DanglingLink) << true << true;
    QTest::newRow("link loop") << int(LinkLoop) << true << true;
    QTest::newRow("named pipe") << int(Fifo) << true << true;
    QTest::newRow("larger than 64 MiB") << int(LargerThanCap) << true << true;
}

void TestIniFile::connectionSettingsFromEntries()
{
    QFETCH(int, kind);
    QFETCH(bool, present);
    QFETCH(bool, throws);

    QString path;
    makeEntry(Kind(kind), path);
    // Without its entry on disk the rest would test the wrong thing, and the failure is already
    // recorded.
    if (QTest::currentTestFailed())
        return;
    std::optional<sorvanti::test::FifoUnblocker> unblocker;
    if (kind == Fifo)
        unblocker.emplace(path);

    // Declared outside the try block so that it can be examined after it, once the descriptor
    // check has run for successful and failed reads alike.
    std::optional<ConnectionSettings> settings;
    try {
        settings = readConnectionSettings(path);
        QVERIFY2(!throws, "read without an error");
    } catch (const SettingsFileError& e) {
        QVERIFY2(throws, qPrintable(e.message()));
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
    // Closed before the caller can show a message, on every way out.
    QCOMPARE(sorvanti::test::openDescriptorsNamed(QFileInfo(path).fileName()), 0);
    // After an exception there are no settings to compare, so only the rows that read without
    // error go on.
    if (!throws) {
        QCOMPARE(settings.has_value(), present);
        if (settings)
            QCOMPARE(settings->host, QStringLiteral("srv"));
    }
    if (unblocker)
        QVERIFY2(!unblocker->wasNeeded(), "the reader waited for the pipe's writer");
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
