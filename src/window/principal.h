#pragma once

#include "regional/formatsettings.h"

#include <QChar>
#include <QWidget>

#include <memory>

class QLabel;

namespace Ui {
class TForm1;
}

namespace sorvanti {
class AggregateField;
class BitBtn;
class ClientDataSet;
class DataSetProvider;
class DataSource;
class DBGrid;
class Edit;
class Field;
class SqlConnection;
class SqlQuery;
class TabControl;
} // namespace sorvanti

/// The program's one window: the search box and button, the payments grid
/// and the total box, with the data components behind them.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, owned by the window.
    sorvanti::SqlConnection* SQL = nullptr;
    sorvanti::SqlQuery* SQLQuery1 = nullptr;
    sorvanti::DataSetProvider* DataSetProvider1 = nullptr;
    sorvanti::ClientDataSet* ClientDataSet1 = nullptr;
    sorvanti::Field* SQLQuery1ID_PAGAMENTOS = nullptr;
    sorvanti::Field* SQLQuery1ID_CLIENTE = nullptr;
    sorvanti::Field* SQLQuery1DATA = nullptr;
    sorvanti::Field* SQLQuery1VALOR = nullptr;
    sorvanti::Field* SQLQuery1NOME = nullptr;
    sorvanti::DataSource* DataSource1 = nullptr;
    sorvanti::DBGrid* DBGrid1 = nullptr;
    sorvanti::TabControl* TabControl1 = nullptr;
    sorvanti::BitBtn* BitBtn1 = nullptr;
    sorvanti::Edit* Edit1 = nullptr;
    sorvanti::Field* ClientDataSet1ID_PAGAMENTOS = nullptr;
    sorvanti::Field* ClientDataSet1ID_CLIENTE = nullptr;
    sorvanti::Field* ClientDataSet1DATA = nullptr;
    sorvanti::Field* ClientDataSet1VALOR = nullptr;
    sorvanti::Field* ClientDataSet1NOME = nullptr;
    sorvanti::Edit* Edit2 = nullptr;
    sorvanti::AggregateField* ClientDataSet1Total = nullptr;
    QLabel* Label1 = nullptr;

    void BitBtn1Click(QObject* Sender);
    void Edit1KeyPress(QObject* Sender, QChar& Key);
    void DataSource1DataChange(QObject* Sender, sorvanti::Field* Field);
    void FormCreate(QObject* Sender);

    /// The user's regional formats as the window last read them.
    const sorvanti::regional::FormatSettings& formatSettings() const noexcept { return m_formats; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadDefinition();
    void readFormatSettings();
    void placeOnScreen();

    std::unique_ptr<Ui::TForm1> m_ui;
    sorvanti::regional::FormatSettings m_formats;
    bool m_shownOnce = false;
};

/// The one main window of the program.
extern TForm1* Form1;
