// The error hierarchy: the texts the error box and the start-up failure box
// take from an error, class names, and where an error was made.

#include "core/exceptions.h"

#include <QTest>

#include <stdexcept>

using namespace sorvanti;

// Lets an exception_ptr be a test data column. The macro has to stand outside any namespace and
// before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Wraps the error without throwing it. make_exception_ptr stores the static type of its argument,
// so the pointer holds exactly an Exception.
std::exception_ptr make(const QString& message)
{
    return std::make_exception_ptr(Exception(message));
}

// Each in a function of its own, so the two are made at different places.
__attribute__((noinline)) ReadError readErrorHere()
{
    return ReadError(QStringLiteral("here"));
}

// Without noinline the body could be merged into the caller, and the recorded address would then
// lie outside this function. This one also carries an inner error, so the test can check that it
// is kept.
__attribute__((noinline)) ReadError readErrorThere()
{
    return ReadError(QStringLiteral("there"), make(QStringLiteral("inner")));
}

// The code of a function lies between its start and the next function's;
// an address made inside it is close after its start.
bool madeInside(const void* address, const void* function)
{
    // Compared as integers because ordering pointers to unrelated objects has no specified result.
    const auto a = reinterpret_cast<quintptr>(address);
    const auto f = reinterpret_cast<quintptr>(function);
    // The first test keeps the unsigned subtraction from wrapping. An address 64 bytes past the
    // start passes; the start itself and anything 4096 bytes or more beyond it do not.
    return a > f && a - f < 4096;
}

} // namespace

// Checks what is shown to the user about an error: its text with closing punctuation, its class
// name and the address where it was made. Most tests wrap errors in exception_ptr and hand them to
// the free functions, which therefore have to cope with foreign types, nested errors and null; the
// last tests query the error objects directly.
class TestExceptions : public QObject
{
    Q_OBJECT

private slots:
    // The rows follow the order of character codes: a last character above the full stop gets one
    // added, and one at or below it is left alone. So "/" (0x2F) and "?" gain a full stop, while
    // "-" (0x2D), "!" and a blank do not.
    void boxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // Decodes as UTF-8 so that rows with accented letters compare as characters, not bytes.
        const auto row = [](const char* tag, const char* message, const char* shown) {
            QTest::newRow(tag) << QString::fromUtf8(message) << QString::fromUtf8(shown);
        };
        row("letter", "Table unknown", "Table unknown.");
        row("digit", "Error 42", "Error 42.");
        row("colon", "Reason:", "Reason:.");
        row("question mark", "Why?", "Why?.");
        row("accented letter", "Não", "Não.");
        row("slash is above full stop", "a/b/", "a/b/.");
        row("full stop", "Done.", "Done.");
        row("closing parenthesis", "Failed (x)", "Failed (x)");
        row("exclamation mark", "Stop!", "Stop!");
        row("comma", "one, two,", "one, two,");
        row("space", "trailing ", "trailing ");
        row("hyphen", "a -", "a -");
        // With no last character to judge, the text stays empty instead of becoming a lone full
        // stop.
        row("empty", "", "");
    }

    void boxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The same rule is checked by two routes, through an error object and on the bare text, so
        // the two cannot drift apart.
        QCOMPARE(errorBoxText(make(message)), shown);
        QCOMPARE(withFullStop(message), shown);
    }

    void innermostMessageWins_data()
    {
        QTest::addColumn<QStringList>("chain"); // outermost first
        QTest::addColumn<QString>("shown");
        QTest::newRow("single") << QStringList{"outer"} << QStringLiteral("outer.");
        QTest::newRow("inner wins") << QStringList{"outer", "inner"} << QStringLiteral("inner.");
        QTest::newRow("innermost of three") << QStringList{"a", "b", "c"} << QStringLiteral("c.");
        QTest::newRow("empty innermost falls back to outer") << QStringList{"outer", ""} << QStringLiteral("outer.");
        // The fallback goes to the outermost message, not to the nearest one that has text.
        QTest::newRow("empty innermost skips the middle")
            << QStringList{"outer", "middle", ""} << QStringLiteral("outer.");
    }

    void innermostMessageWins()
    {
        QFETCH(QStringList, chain);
        QFETCH(QString, shown);
        std::exception_ptr error;
        // Builds from the inside out, because an error takes its inner one at construction. For
        // {"outer", "inner"} the first pass makes "inner" and the second wraps it in "outer". The
        // null pointer tests false, which marks the innermost step, and the signed index lets the
        // loop end at -1.
        for (qsizetype i = chain.size() - 1; i >= 0; --i)
            error = error ? std::make_exception_ptr(Exception(chain[i], error)) : make(chain[i]);
        QCOMPARE(errorBoxText(error), shown);
    }

    void foreignErrors()
    {
        QCOMPARE(errorBoxText(std::make_exception_ptr(std::runtime_error("disk full"))), QStringLiteral("disk full."));
        // The name comes without its std:: qualifier.
        QCOMPARE(exceptionClassName(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("runtime_error"));
        QCOMPARE(exceptionClassName(std::make_exception_ptr(42)), QStringLiteral("int"));
        // Anything can be thrown in C++, and an int carries no message, so a fixed text stands in
        // and is punctuated like the rest.
        QCOMPARE(exceptionMessage(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));
        QCOMPARE(errorBoxText(std::make_exception_ptr(42)), QStringLiteral("Unknown error."));
        // A foreign error wrapped in ours is still the innermost.
        const auto wrapped = std::make_exception_ptr(
            Exception(QStringLiteral("outer"), std::make_exception_ptr(std::runtime_error("disk full"))));
        QCOMPARE(errorBoxText(wrapped), QStringLiteral("disk full."));
        // A null pointer means no error: each function returns an empty string, not the text for
        // an unknown one.
        QCOMPARE(errorBoxText(nullptr), QString());
        QCOMPARE(exceptionMessage(nullptr), QString());
        QCOMPARE(exceptionClassName(nullptr), QString());
    }

    // The expected names differ from the C++ class names, as with SilentAbort and EAbort, so
    // renaming a class must not change what is reported.
    void classNames_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("abort");
        const QString m = QStringLiteral("m");
        QTest::newRow("Exception") << std::make_exception_ptr(Exception(m)) << QStringLiteral("Exception") << false;
        QTest::newRow("EAbort") << std::make_exception_ptr(SilentAbort(QString())) << QStringLiteral("EAbort") << true;
        QTest::newRow("EDatabaseError") << std::make_exception_ptr(DatabaseError(m)) << QStringLiteral("EDatabaseError")
                                        << false;
        QTest::newRow("EConvertError") << std::make_exception_ptr(ConversionError(m)) << QStringLiteral("EConvertError")
                                       << false;
        QTest::newRow("EReadError") << std::make_exception_ptr(ReadError(m)) << QStringLiteral("EReadError") << false;
        QTest::newRow("ESQLError") << std::make_exception_ptr(SqlError(m, {}, QString(), false))
                                   << QStringLiteral("ESQLError") << false;
        // An abort wrapped in another error is that other error.
        QTest::newRow("abort inside") << std::make_exception_ptr(ReadError(m, std::make_exception_ptr(SilentAbort(m))))
                                      << QStringLiteral("EReadError") << false;
    }

    void classNames()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, name);
        QFETCH(bool, abort);
        QCOMPARE(exceptionClassName(error), name);
        QCOMPARE(isAbort(error), abort);
    }

    void sqlError()
    {
        // The first code in the list is the primary one, while hasCode also finds those after it.
        const SqlError e(QStringLiteral("lost"), {335544721, 335544726}, QStringLiteral("08006"), true);
        QCOMPARE(e.message(), QStringLiteral("lost"));
        QCOMPARE(e.primaryCode(), 335544721L);
        QVERIFY(e.hasCode(335544726));
        QVERIFY(!e.hasCode(335544345));
        QCOMPARE(e.sqlState(), QStringLiteral("08006"));
        QVERIFY(e.isConnectionLoss());
        // Caught as the data set errors it belongs to.
        QCOMPARE(exceptionMessage(std::make_exception_ptr(e)), QStringLiteral("lost"));
        // Catching by reference to the base keeps the thrown object whole, so className still
        // answers for the derived class. By value, it would be sliced to a DatabaseError.
        try {
            throw e;
        } catch (const DatabaseError& caught) {
            QCOMPARE(caught.className(), "ESQLError");
        }

        const SqlError none(QStringLiteral("x"), {}, QString(), false);
        // Zero means that there is no code. It is not itself a member of the list, so hasCode(0)
        // stays false.
        QCOMPARE(none.primaryCode(), 0L);
        QVERIFY(!none.hasCode(0));
        QVERIFY(!none.isConnectionLoss());
    }

    // what() returns plain bytes, which must be UTF-8 for accented letters to survive the way
    // back.
    void whatIsTheMessage()
    {
        const Exception e(QStringLiteral("Não foi possível"));
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Não foi possível"));
    }

    void addressIsWhereTheErrorWasMade()
    {
        // The start-up failure box shows it: it must name the code that made
        // the error, not a constructor every error shares.
        const ReadError here = readErrorHere();
        const ReadError there = readErrorThere();
        // Both errors pass through the same ReadError class, so an address taken inside a
        // constructor would fall outside both functions and fail here.
        QVERIFY(madeInside(here.address(), reinterpret_cast<const void*>(&readErrorHere)));
        QVERIFY(madeInside(there.address(), reinterpret_cast<const void*>(&readErrorThere)));
        QCOMPARE(exceptionMessage(there.inner()), QStringLiteral("inner"));
    }
};

// Needs no display, since only the texts for the boxes are tested and no box is opened.
QTEST_GUILESS_MAIN(TestExceptions)
#include "tst_exceptions.moc"
