// The password's one copy: kept as given, in pages of its own that stay out
// of core files, and the texts it came from are cleared.

#include "core/secret.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

using sorvanti::Secret;

static_assert(!std::is_copy_constructible_v<Secret> && !std::is_copy_assignable_v<Secret>);
static_assert(std::is_nothrow_move_constructible_v<Secret> && std::is_nothrow_move_assignable_v<Secret>);

namespace {

/// One mapping of /proc/self/smaps.
struct Mapping
{
    quintptr begin = 0;
    quintptr end = 0;
    QList<QByteArray> flags; // VmFlags: "dd" not dumped, "lo" locked, "wf" wiped on fork
};

std::optional<Mapping> mappingOf(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto a = reinterpret_cast<quintptr>(address);
    std::optional<Mapping> current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool beginOk = false;
        bool endOk = false;
        const quintptr begin = dash > 0 && space > dash ? line.left(dash).toULongLong(&beginOk, 16) : 0;
        const quintptr end = beginOk ? line.mid(dash + 1, space - dash - 1).toULongLong(&endOk, 16) : 0;
        if (beginOk && endOk) {
            current = Mapping{begin, end, {}};
            continue;
        }
        if (current && line.startsWith("VmFlags:") && current->begin <= a && a < current->end) {
            current->flags = line.mid(8).simplified().split(' ');
            return current;
        }
    }
    return std::nullopt;
}

const void* dataOf(const Secret& secret)
{
    return secret.utf8().data();
}

// AddressSanitizer turns mlock into a no-op that reports success, so the
// pages' flags cannot tell what locked() says there.
bool lockIsReal()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace

class TestSecret : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << QByteArray("masterkey");
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("accents") << QByteArray("ma\xc3\xa7\xc3\xa3");
        QTest::newRow("NUL and controls") << QByteArray("a\0b\n\x01", 5);
        QTest::newRow("a page exactly") << QByteArray(4096, 'p');
        QTest::newRow("more than a page") << QByteArray(3 * 4096 + 1, 'q');
    }

    void keepsTheBytes()
    {
        QFETCH(QByteArray, bytes);
        const Secret secret = Secret::fromUtf8(bytes);
        QCOMPARE(secret.utf8(), QByteArrayView(bytes));
        QCOMPARE(secret.size(), std::size_t(bytes.size()));
        QVERIFY(!secret.isEmpty());
        // Its own copy: the source may go.
        QVERIFY(dataOf(secret) != bytes.constData());
    }

    void concatKeepsThePartsInOrder_data()
    {
        QTest::addColumn<QByteArrayList>("parts");
        QTest::addColumn<QByteArray>("whole");
        QTest::newRow("block with a password")
            << QByteArrayList{"\x01\x1c\x03", "\x1d\x09", "masterkey"} << QByteArray("\x01\x1c\x03\x1d\x09masterkey");
        QTest::newRow("empty parts between") << QByteArrayList{"", "a", "", "b", ""} << QByteArray("ab");
        QTest::newRow("across a page") << QByteArrayList{QByteArray(4090, 'h'), QByteArray(20, 'p')}
                                       << QByteArray(4090, 'h') + QByteArray(20, 'p');
        QTest::newRow("nothing") << QByteArrayList{"", ""} << QByteArray();
    }

    void concatKeepsThePartsInOrder()
    {
        QFETCH(QByteArrayList, parts);
        QFETCH(QByteArray, whole);
        Secret secret;
        switch (parts.size()) {
        case 2: secret = Secret::concat({parts[0], parts[1]}); break;
        case 3: secret = Secret::concat({parts[0], parts[1], parts[2]}); break;
        case 5: secret = Secret::concat({parts[0], parts[1], parts[2], parts[3], parts[4]}); break;
        default: QFAIL("no case for this many parts");
        }
        QCOMPARE(secret.utf8(), QByteArrayView(whole));
        if (!whole.isEmpty()) {
            const std::optional<Mapping> mapping = mappingOf(dataOf(secret));
            QVERIFY(mapping);
            QVERIFY(mapping->flags.contains("dd"));
        }
    }

    void wipeAllReachesEveryLiveSecret()
    {
        // What an exit that skips destructors relies on; moved secrets and
        // ones already gone must neither be missed nor be touched.
        Secret first = Secret::fromUtf8("first-password");
        std::optional<Secret> gone = Secret::fromUtf8("gone");
        Secret moved = Secret::fromUtf8(QByteArray(5000, 'm'));
        Secret target = std::move(moved);
        gone.reset();
        Secret last = Secret::take(*std::make_unique<QString>(QStringLiteral("último")));

        sorvanti::wipeAllSecrets();
        for (const Secret* s : {&first, &target, &last}) {
            QVERIFY(!s->isEmpty());
            const QByteArrayView bytes = s->utf8();
            QVERIFY2(std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; }),
                     bytes.toByteArray().toHex().constData());
        }
        // They still go as usual afterwards, and new ones are kept as given.
        first = Secret();
        const Secret after = Secret::fromUtf8("after");
        QCOMPARE(after.utf8(), QByteArrayView("after"));
    }

    void emptyHoldsNothing()
    {
        const Secret none;
        QVERIFY(none.isEmpty());
        QCOMPARE(none.size(), std::size_t(0));
        QVERIFY(none.utf8().isEmpty());
        QVERIFY(!none.locked());
        QVERIFY(Secret::fromUtf8(QByteArrayView()).isEmpty());
        QString empty;
        QVERIFY(Secret::take(empty).isEmpty());
    }

    void takeClearsItsSource_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ASCII") << QStringLiteral("S3nh@-Secreta=42") << QByteArray("S3nh@-Secreta=42");
        QTest::newRow("accents") << QStringLiteral("maçã") << QByteArray("ma\xc3\xa7\xc3\xa3");
        QTest::newRow("beyond the BMP") << QStringLiteral("a😀b") << QByteArray("a\xf0\x9f\x98\x80") + 'b';
    }

    void takeClearsItsSource()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf8);
        QString source = text;
        source.detach(); // a buffer of its own, as a value read from a file has
        const Secret secret = Secret::take(source);
        QCOMPARE(secret.utf8(), QByteArrayView(utf8));
        QVERIFY(source.isEmpty());
        QVERIFY(source.isNull());
    }

    void sharedTextsAreLeftToTheirOtherOwners()
    {
        // Wiping a buffer another copy still uses would change that copy.
        const QString kept = QStringLiteral("masterkey").repeated(2);
        QString copy = kept;
        const Secret secret = Secret::take(copy);
        QCOMPARE(secret.utf8(), QByteArrayView("masterkeymasterkey"));
        QVERIFY(copy.isNull());
        QCOMPARE(kept, QStringLiteral("masterkeymasterkey"));

        QByteArray bytes = QByteArray("abc").repeated(3);
        const QByteArray other = bytes;
        sorvanti::wipe(bytes);
        QVERIFY(bytes.isNull());
        QCOMPARE(other, QByteArray("abcabcabc"));
    }

    void movedFromIsEmpty()
    {
        Secret first = Secret::fromUtf8("one");
        const void* pages = dataOf(first);
        Secret second(std::move(first));
        QVERIFY(first.isEmpty());
        QVERIFY(first.utf8().isEmpty());
        QCOMPARE(second.utf8(), QByteArrayView("one"));
        QCOMPARE(dataOf(second), pages); // the pages move, no copy is made

        Secret third = Secret::fromUtf8("three");
        third = std::move(second);
        QVERIFY(second.isEmpty());
        QCOMPARE(third.utf8(), QByteArrayView("one"));

        // Moving onto itself keeps it.
        Secret& same = third;
        third = std::move(same);
        QCOMPARE(third.utf8(), QByteArrayView("one"));
    }

    void pagesStayOutOfCoreFiles()
    {
        const Secret secret = Secret::fromUtf8("masterkey");
        const std::optional<Mapping> mapping = mappingOf(dataOf(secret));
        QVERIFY2(mapping, "no mapping holds the secret");
        // Pages of its own: nothing else shares the exclusion from dumps.
        QCOMPARE(reinterpret_cast<quintptr>(dataOf(secret)) % quintptr(::sysconf(_SC_PAGESIZE)), quintptr(0));
        QVERIFY2(mapping->flags.contains("dd"), mapping->flags.join(' ').constData());
        if (lockIsReal())
            QCOMPARE(mapping->flags.contains("lo"), secret.locked());
        QVERIFY2(mapping->flags.contains("wf"), mapping->flags.join(' ').constData());
    }

    void refusedLockStillKeepsOutOfCoreFiles()
    {
        // With no lockable memory left mlock fails (unless the process may
        // lock regardless, as root may); the dump exclusion must stay.
        rlimit saved = {};
        QCOMPARE(::getrlimit(RLIMIT_MEMLOCK, &saved), 0);
        rlimit none = saved;
        none.rlim_cur = 0;
        QCOMPARE(::setrlimit(RLIMIT_MEMLOCK, &none), 0);
        const Secret secret = Secret::fromUtf8("masterkey");
        QCOMPARE(::setrlimit(RLIMIT_MEMLOCK, &saved), 0);

        QCOMPARE(secret.utf8(), QByteArrayView("masterkey"));
        const std::optional<Mapping> mapping = mappingOf(dataOf(secret));
        QVERIFY(mapping);
        QVERIFY(mapping->flags.contains("dd"));
        if (lockIsReal())
            QCOMPARE(mapping->flags.contains("lo"), secret.locked());
    }

    void pagesGoWithIt()
    {
        const void* pages = nullptr;
        {
            const Secret secret = Secret::fromUtf8("masterkey");
            pages = dataOf(secret);
            QVERIFY(mappingOf(pages));
        }
        // The range may be mapped again at once (the heap reading smaps may
        // take it), but not as a secret's.
        const std::optional<Mapping> after = mappingOf(pages);
        QVERIFY(!after || !after->flags.contains("dd"));
    }
};

QTEST_GUILESS_MAIN(TestSecret)
#include "tst_secret.moc"
