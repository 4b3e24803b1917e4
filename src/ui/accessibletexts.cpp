#include "ui/accessibletexts.h"

#include <QWidget>

namespace sorvanti::ui {

namespace {

struct ControlText
{
    const char* objectName;
    const char* name;
    const char* description;
};

// UTF-8, as the sources are.
constexpr ControlText kControls[] = {
    {"TabControl1", "Pesquisa", "Pesquisa de pagamentos pelo nome do cliente"},
    {"Edit1", "Nome do cliente", "Digite parte do nome do cliente e pressione Enter"},
    {"BitBtn1", "Pesquisar", "Lista os pagamentos dos clientes cujo nome contém o texto digitado"},
    {"DBGrid1", "Pagamentos",
     "Pagamentos encontrados: número, cliente, data e valor. Ctrl+C copia a célula; o menu de contexto copia "
     "linhas"},
    {"Label1", "Total", "Soma dos valores dos pagamentos"},
    {"Edit2", "Total", "Soma dos valores dos pagamentos listados"},
};

} // namespace

void describeControls(QWidget& window)
{
    for (const ControlText& control : kControls) {
        if (auto* w = window.findChild<QWidget*>(QLatin1String(control.objectName))) {
            w->setAccessibleName(QString::fromUtf8(control.name));
            w->setAccessibleDescription(QString::fromUtf8(control.description));
        }
    }
}

} // namespace sorvanti::ui
