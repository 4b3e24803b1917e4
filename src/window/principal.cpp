/*
 * Builds the payments window, connects it to the database and runs the search by client name. Rows
 * pass from the connection through the query, the provider and the client data set to the data
 * source, which feeds the grid and triggers the refresh of the total box. The constructor needs a
 * fixed order: the components are created first, then given the regional formats, and only then is
 * the connection opened with the values of the ini file. A search closes the client data set, puts
 * a new pattern into its parameter and opens it again.
 */
#include "window/principal.h"

// The generated form names its widget parameter like the global window.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_principal.h"
#pragma GCC diagnostic pop

#include "core/exceptions.h"
#include "core/win1252.h"
#include "dataaccess/sqlconnection.h"
#include "dataaccess/sqlquery.h"
#include "dataset/clientdataset.h"
#include "dataset/datasetprovider.h"
#include "dataset/datasource.h"
#include "dataset/field.h"
#include "settings/inifile.h"
#include "settings/settingslocation.h"
#include "shell/application.h"
#include "shell/guard.h"
#include "shell/messagebox.h"
#include "window/bitbtn.h"
#include "window/dbgrid.h"
#include "window/edit.h"
#include "window/tabcontrol.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

using namespace sorvanti;

// Points to the window without owning it; the constructor sets it and the destructor clears it.
TForm1* Form1 = nullptr;

namespace {

const QString kSection = QStringLiteral("Configuracao");

/// Applies one setting of the window's definition; a failure names the
/// component and the setting.
template <class F>
void defineProperty(const char* component, const char* property, F&& apply)
{
    // Whatever type was thrown, the caller sees an EReadError whose text starts, for example, with
    // "Error reading SQL.DriverName: ".
    try {
        std::forward<F>(apply)();
    } catch (...) {
        throw EReadError(QStringLiteral("Error reading %1%2%3: %4")
                             .arg(QLatin1String(component), QStringLiteral("."), QLatin1String(property),
                                  exceptionMessage(std::current_exception())));
    }
}

/// The wait cursor for as long as the window is busy.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it even when an exception ends the work, and the deleted copies keep a second object
    // from restoring twice.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

/// The first character of text that WIN1252 cannot hold, whole (both halves
/// of a surrogate pair), or nothing.
QString firstUnencodable(const QString& text)
{
    qsizetype bad = -1;
    if (win1252::encode(text, &bad))
        return {};
    // A character outside the basic plane, such as an emoji, takes two QChars. Cutting it at one
    // would put half a character into the error message, so both are taken when the second half is
    // really there.
    const bool pair = text[bad].isHighSurrogate() && bad + 1 < text.size() && text[bad + 1].isLowSurrogate();
    return text.mid(bad, pair ? 2 : 1);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::TForm1>())
{
    // Set before loading, so code that runs during the load can already find the window. When a
    // constructor throws, the destructor does not run, which is why the catch block has to clear
    // the pointer itself.
    Form1 = this;
    try {
        loadDefinition();
    } catch (...) {
        Form1 = nullptr;
        throw;
    }
    // Has to come after loadDefinition, which creates the two data sets that receive the formats,
    // and before FormCreate, which opens the query.
    readFormatSettings();
    // FormCreate reports its own failures; this only keeps an unexpected one
    // from stopping the window.
    try {
        FormCreate(this);
    } catch (...) {
        if (shell::Application* app = shell::Application::instance())
            app->handleException(std::current_exception());
    }
}

TForm1::~TForm1()
{
    // The grid reads the result set while it goes; let both go in order.
    if (ClientDataSet1)
        ClientDataSet1->close();
    if (SQL)
        SQL->close();
    // A later window may have taken over the pointer, and then it has to stay as it is.
    if (Form1 == this)
        Form1 = nullptr;
}

// Creates the data components from the connection towards the grid, so each one exists before the
// next refers to it. Any setting that fails ends the load, and the constructor passes the error
// on.
void TForm1::loadDefinition()
{
    m_ui->setupUi(this);
    DBGrid1 = m_ui->DBGrid1;
    TabControl1 = m_ui->TabControl1;
    BitBtn1 = m_ui->BitBtn1;
    Edit1 = m_ui->Edit1;
    Edit2 = m_ui->Edit2;
    Label1 = m_ui->Label1;

    // The designer keeps fonts in points; the window is laid out in pixels.
    // Where Tahoma is missing, a face of about its width keeps the grid's
    // columns inside the grid.
    const QStringList families = {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    QFont windowFont(families.front());
    windowFont.setFamilies(families);
    windowFont.setPixelSize(11);
    setFont(windowFont);
    QFont labelFont(windowFont);
    labelFont.setPixelSize(13);
    labelFont.setBold(true);
    Label1->setFont(labelFont);
    // The label sizes itself to its text, whatever font stands in for Tahoma.
    Label1->resize(Label1->sizeHint());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    Edit1->setCharCase(Edit::CharCase::UpperCase);
    Edit1->setTextHint(QStringLiteral("Digite o nome dp cliente"));
    // The handlers capture the window itself, so they must not be called after it is gone.
    Edit1->setOnKeyPress([this](QObject* sender, QChar& key) { Edit1KeyPress(sender, key); });
    BitBtn1->setOnClick([this](QObject* sender) { BitBtn1Click(sender); });

    SQL = new SqlConnection(this, QStringLiteral("SQL"));
    defineProperty("SQL", "DriverName", [&] { SQL->setDriverName(QStringLiteral("InterBase")); });
    defineProperty("SQL", "GetDriverFunc", [&] { SQL->setGetDriverFunc(QStringLiteral("getSQLDriverINTERBASE")); });
    defineProperty("SQL", "LibraryName", [&] { SQL->setLibraryName(QStringLiteral("dbxint.dll")); });
    defineProperty("SQL", "LoginPrompt", [&] { SQL->setLoginPrompt(false); });
    defineProperty("SQL", "Params", [&] { SQL->setParams({QStringLiteral("ServerCharSet=WIN1252")}); });
    defineProperty("SQL", "VendorLib", [&] { SQL->setVendorLib(QStringLiteral("FBCLIENT.DLL")); });

    SQLQuery1 = new SqlQuery(this, QStringLiteral("SQLQuery1"));
    defineProperty("SQLQuery1", "MaxBlobSize", [&] { SQLQuery1->setMaxBlobSize(-1); });
    defineProperty("SQLQuery1", "GetMetadata", [&] { SQLQuery1->setGetMetadata(false); });
    // The pattern "%%" matches any name that is not null, so the query returns all joined rows
    // with a name until another value is set.
    defineProperty("SQLQuery1", "Params", [&] {
        SQLQuery1->params().add(Param(QStringLiteral("P_ID"), FieldType::String, ParamType::Input, 3))
            .setStoredString(QStringLiteral("%%"));
    });
    defineProperty("SQLQuery1", "SQL.Strings", [&] {
        SQLQuery1->setSql({QStringLiteral("SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES"), QStringLiteral("ON"),
                           QStringLiteral("PAGAMENTOS.ID_CLIENTE = CLIENTES.ID"), QStringLiteral("WHERE"),
                           QStringLiteral("NOME LIKE :P_ID")});
    });
    defineProperty("SQLQuery1", "SQLConnection", [&] { SQLQuery1->setSQLConnection(SQL); });

    DataSetProvider1 = new DataSetProvider(this, QStringLiteral("DataSetProvider1"));
    defineProperty("DataSetProvider1", "DataSet", [&] { DataSetProvider1->setDataSet(SQLQuery1); });

    ClientDataSet1 = new ClientDataSet(this, QStringLiteral("ClientDataSet1"));
    defineProperty("ClientDataSet1", "Aggregates", [&] { ClientDataSet1->setAggregatesActive(true); });
    // Bears the same name as the query's parameter. BitBtn1Click reaches it by index 0, so it has
    // to stay the first in the list.
    defineProperty("ClientDataSet1", "Params", [&] {
        ClientDataSet1->params().add(Param(QStringLiteral("P_ID"), FieldType::String, ParamType::Input, 3))
            .setStoredString(QStringLiteral("%%"));
    });
    // The link is made by name, so this text must equal the name given to the provider above.
    defineProperty("ClientDataSet1", "ProviderName",
                   [&] { ClientDataSet1->setProviderName(QStringLiteral("DataSetProvider1")); });
    defineProperty("ClientDataSet1", "PacketRecords", [&] { ClientDataSet1->setPacketRecords(-1); });

    // The error text uses the component's name, as in "SQLQuery1DATA.FieldName", so a failure to
    // attach can be traced to one field.
    auto field = [this](DataSet* dataSet, const char* name, const char* fieldName, FieldType type, int size = 0) {
        auto* f = new Field(this, QLatin1String(name), QLatin1String(fieldName), type, size);
        defineProperty(name, "FieldName", [&] { f->setDataSet(dataSet); });
        return f;
    };
    SQLQuery1ID_PAGAMENTOS = field(SQLQuery1, "SQLQuery1ID_PAGAMENTOS", "ID_PAGAMENTOS", FieldType::Integer);
    SQLQuery1ID_CLIENTE = field(SQLQuery1, "SQLQuery1ID_CLIENTE", "ID_CLIENTE", FieldType::Integer);
    SQLQuery1ID_CLIENTE->setRequired(true);
    SQLQuery1DATA = field(SQLQuery1, "SQLQuery1DATA", "DATA", FieldType::Date);
    SQLQuery1VALOR = field(SQLQuery1, "SQLQuery1VALOR", "VALOR", FieldType::FMTBcd, 2);
    SQLQuery1VALOR->setPrecision(15);
    SQLQuery1NOME = field(SQLQuery1, "SQLQuery1NOME", "NOME", FieldType::String, 30);

    DataSource1 = new DataSource(this, QStringLiteral("DataSource1"));
    defineProperty("DataSource1", "DataSet", [&] { DataSource1->setDataSet(ClientDataSet1); });
    // Connected after the data set is attached, so a change signalled by that step does not reach
    // the handler. The handler reads ClientDataSet1Total, which is created further down.
    defineProperty("DataSource1", "OnDataChange", [&] {
        connect(DataSource1, &DataSource::dataChange, this,
                shell::guardedSlot([this](QObject* sender, Field* changed) { DataSource1DataChange(sender, changed); }));
    });

    ClientDataSet1ID_PAGAMENTOS = field(ClientDataSet1, "ClientDataSet1ID_PAGAMENTOS", "ID_PAGAMENTOS", FieldType::Integer);
    ClientDataSet1ID_CLIENTE = field(ClientDataSet1, "ClientDataSet1ID_CLIENTE", "ID_CLIENTE", FieldType::Integer);
    ClientDataSet1ID_CLIENTE->setRequired(true);
    ClientDataSet1DATA = field(ClientDataSet1, "ClientDataSet1DATA", "DATA", FieldType::Date);
    ClientDataSet1VALOR = field(ClientDataSet1, "ClientDataSet1VALOR", "VALOR", FieldType::FMTBcd, 2);
    ClientDataSet1VALOR->setPrecision(15);
    ClientDataSet1VALOR->setCurrency(true);
    ClientDataSet1NOME = field(ClientDataSet1, "ClientDataSet1NOME", "NOME", FieldType::String, 30);

    ClientDataSet1Total = new AggregateField(this, QStringLiteral("ClientDataSet1Total"), QStringLiteral("Total"));
    // Attached to the data set last, when the expression and the other settings are in place. The
    // field sums VALOR: rows of 10.50 and 4.50 give 15.00.
    defineProperty("ClientDataSet1Total", "Expression", [&] {
        ClientDataSet1Total->setExpression(QStringLiteral("sum(valor)"));
        ClientDataSet1Total->setActive(true);
        ClientDataSet1Total->setCurrency(true);
        ClientDataSet1Total->setPrecision(15);
        ClientDataSet1Total->setGroupingLevel(0);
        ClientDataSet1Total->setVisible(false);
        ClientDataSet1Total->setDataSet(ClientDataSet1);
    });

    defineProperty("DBGrid1", "DataSource", [&] {
        DBGrid1->setDataSource(DataSource1);
        // These must match the field names defined above. ID_CLIENTE is left out, so the data set
        // holds it but the grid has no column for it.
        DBGrid1->setColumnFields({QStringLiteral("ID_PAGAMENTOS"), QStringLiteral("NOME"), QStringLiteral("DATA"),
                                  QStringLiteral("VALOR")});
    });

    // Gives assistive tools and interface automation a name for each control, the same one the
    // code uses.
    for (QWidget* w : {static_cast<QWidget*>(DBGrid1), static_cast<QWidget*>(TabControl1), static_cast<QWidget*>(Edit1),
                       static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Label1)})
        w->setAccessibleName(w->objectName());
}

// Both data sets get the same formats, so a value is not written one way in the query and another
// in the grid's data. It can be called again at any time after loadDefinition.
void TForm1::readFormatSettings()
{
    m_formats = regional::FormatSettings::fromEnvironment();
    ClientDataSet1->setFormatSettings(m_formats);
    SQLQuery1->setFormatSettings(m_formats);
}

// The new formats are in place before QWidget handles the locale change. The guard is there
// because an exception must not travel through Qt's event loop.
bool TForm1::event(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        shell::guarded([this] { readFormatSettings(); });
    return QWidget::event(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They and later shows must not move a window the user has placed or take the focus
    // from another control.
    if (m_shownOnce || event->spontaneous())
        return;
    m_shownOnce = true;
    placeOnScreen();
    DBGrid1->setFocus(Qt::ActiveWindowFocusReason);
}

// Centres the window, frame included, on the primary screen. It is called from showEvent because
// the native window, which knows the frame margins, exists by then; without one the margins count
// as zero.
void TForm1::placeOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect full = screen->geometry();
    const QRect desktop = screen->virtualGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const int outerWidth = width() + frame.left() + frame.right();
    const int outerHeight = height() + frame.top() + frame.bottom();
    // On a 1920 by 1080 screen at the origin, an outer size of 820 by 640 gives left 550 and top
    // 220. With an outer width of 2000, left would be -40 and is raised to the desktop's left
    // edge, so the title bar's start stays reachable. The limit is the whole virtual desktop, so
    // with another screen to the left -40 may stand.
    int left = full.x() + (full.width() - outerWidth) / 2;
    int top = full.y() + (full.height() - outerHeight) / 2;
    left = std::max(left, desktop.left());
    top = std::max(top, desktop.top());
    move(left, top);
}

// Without an ini file it returns quietly and leaves the connection unopened. A failure in any
// later step ends in one message box, and the window still comes up.
void TForm1::FormCreate(QObject*)
{
    std::unique_ptr<IniFile> ini;
    try {
        const QString path = settingsFilePath(executableFilePath());
        if (!IniFile::fileExists(path))
            return;
        ini = std::make_unique<IniFile>(path);
        const QString host = ini->readString(kSection, QStringLiteral("Host"), QString());
        const QString local = ini->readString(kSection, QStringLiteral("local"), QString());
        // Closed first, since the settings below describe a new connection.
        SQL->close();
        SQL->setConnectionName(QStringLiteral("INTERBASE"));
        SQL->setDriverName(QStringLiteral("Interbase"));
        SQL->setGetDriverFunc(QStringLiteral("getSQLDriverINTERBASE"));
        SQL->setLibraryName(QStringLiteral("dbxint.dll"));
        // Clearing also drops the character set given in loadDefinition, so it has to be added
        // again below. BitBtn1Click checks its text against the same WIN1252.
        SQL->params().clear();
        SQL->params().append(QStringLiteral("DriverName=Interbase"));
        // Host "server" and local "C:\data\base.fdb" give "Database=server:C:\data\base.fdb".
        SQL->params().append(QStringLiteral("Database=") + host + QLatin1Char(':') + local);
        SQL->params().append(QStringLiteral("RoleName=RoleName"));
        SQL->params().append(QStringLiteral("User_Name=") + ini->readString(kSection, QStringLiteral("Usuario"), QString()));
        SQL->params().append(QStringLiteral("Password=") + ini->readString(kSection, QStringLiteral("Senha"), QString()));
        SQL->params().append(QStringLiteral("ServerCharSet=WIN1252"));
        SQL->params().append(QStringLiteral("SQLDialect=3"));
        SQL->setLoginPrompt(false);
        SQL->setVendorLib(QStringLiteral("fbclient.dll"));
        SQL->setConnected(true);
        // The last value has been read, so the file object is let go before the query runs.
        ini.reset();
        SQL->open();
        SQLQuery1->open();
    } catch (...) {
        // Declared outside the try block so that it can be released here whatever step failed.
        ini.reset();
        shell::showMessageBox(nullptr, QStringLiteral("StartupErrorBox"), QMessageBox::Critical,
                              QStringLiteral("Erro ao Iniciar"),
                              QStringLiteral("O Sorvanti não foi iniciado corretamente\r\n"
                                             "A configuração do arquivo ini não foi satisfatória"),
                              QMessageBox::Ok);
    }
}

// Typing "ana" searches for "%ANA%", as the box turns text to upper case; an empty box gives "%%"
// and so brings back all names. The result set is closed before anything can fail, so after an
// error the grid shows no rows from the previous search.
void TForm1::BitBtn1Click(QObject*)
{
    WaitCursor busy;
    ClientDataSet1->close();
    const QString pattern = QLatin1Char('%') + Edit1->text() + QLatin1Char('%');
    ClientDataSet1->params()[0].setAsString(pattern);
    // Sent with a stand-in character, the text would match other names.
    const QString bad = firstUnencodable(pattern);
    // Has to stand before the open, so that a refused text does not reach the database.
    if (!bad.isEmpty())
        throw EDatabaseError(QStringLiteral("O texto pesquisado contém um caractere que o banco de dados não aceita: ") + bad);
    ClientDataSet1->open();
}

// Enter arrives as character 13 and starts the same search as the button. Key is left unchanged,
// so the box still gets the keystroke afterwards. An exception that comes back out of the click is
// caught in Edit::keyPressEvent.
void TForm1::Edit1KeyPress(QObject*, QChar& Key)
{
    if (Key.unicode() == 13)
        BitBtn1->performClick();
}

// Data changes can come often, for example while moving through rows, when the total stays the
// same. Comparing first avoids resetting the box, which would move its cursor and drop a
// selection.
void TForm1::DataSource1DataChange(QObject*, Field*)
{
    const QString text = ClientDataSet1Total->editText();
    if (Edit2->text() != text)
        Edit2->setText(text);
}
