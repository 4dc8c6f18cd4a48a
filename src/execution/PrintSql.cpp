/*
 * Shows the rows of one SELECT in a read-only grid and saves them as tab-delimited text.
 * OpenResult runs the statement into DS and gives the model a pointer to the rows, which the grid
 * then reads. SaveTabDelimited and ExcelClick work from the same DS, so they need a result opened
 * before them.
 */
#include "PrintSql.h"

#include "core/Data.h"
#include "core/DataSetModel.h"
#include "core/Lookups.h"
#include "platform/Errors.h"
#include "platform/FileDialog.h"
#include "platform/Shell.h"
#include "platform/TextCodec.h"
#include "uikit/SloDial3.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

TfPrintSql::TfPrintSql(QWidget* parent) : QDialog(parent), DS(D->DB), m_model(new DataSetModel(this)) {
    setObjectName(QStringLiteral("fPrintSql"));
    setWindowTitle(QStringLiteral("Print data report"));
    resize(760, 480);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    pCaption = new QLabel(this);
    pCaption->setObjectName(QStringLiteral("pCaption"));
    QFont bold = pCaption->font();
    bold.setBold(true);
    pCaption->setFont(bold);
    left->addWidget(pCaption);
    qResult = new QTableView(this);
    qResult->setObjectName(QStringLiteral("qResult"));
    qResult->setModel(m_model);
    qResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(qResult, 1);
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* excel = new QPushButton(QStringLiteral("Excel"), this);
    excel->setObjectName(QStringLiteral("BExcel"));
    connect(excel, &QPushButton::clicked, this, &TfPrintSql::ExcelClick);
    right->addWidget(excel);
    right->addStretch();
    layout->addLayout(right);
}

// DS is a member and is destroyed before the base class deletes the model and the grid, so the
// model has to let go of the rows here, while they still exist.
TfPrintSql::~TfPrintSql() {
    // the grids outlive the rows they show while the window's children go
    m_model->setDataSet(nullptr);
}

void TfPrintSql::OpenResult(const QString& title, const QString& selectText) {
    m_title = title;
    pCaption->setText(title);
    DS.SQL = QStringList{selectText};
    DS.Open();
    DataSet& rows = DS.data();
    for (int i = 0; i < rows.fieldCount(); ++i)
        D->fld.dress(rows.fieldDef(i));  // the dictionary's labels
    // Handed over after the labels are set and before the columns are measured, since the resizing
    // goes by the cells the model holds at that moment.
    m_model->setDataSet(&rows);
    qResult->resizeColumnsToContents();  // every value whole, the e-mail addresses too
}

void TfPrintSql::ShowSqlResult(const QString& title, const QString& selectText) {
    OpenResult(title, selectText);
    exec();
}

bool TfPrintSql::SaveTabDelimited(const QString& file) {
    const std::optional<QStringList> lines = QueryToLines(DS, QStringLiteral("\t"), false);
    if (!lines)
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier file of that name as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(TextCodec::encode(lines->join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), false)) < 0 ||
        !out.commit())
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče pisati: %2").arg(file, out.errorString()));
    return true;
}

void TfPrintSql::ExcelClick() {
    if (DS.data().isEmpty()) {
        InfoDlg(QStringLiteral("Poizvedba ni vrnila nobene vrstice: ničesar ni za izvoz v Excel."));
        return;
    }
    TFileDialog dialog(this, m_title, QString(), QStringLiteral("Tab delimited Excel (*.xls);;All (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added only when the name is typed without an extension.
    dialog.setDefaultSuffix(QStringLiteral("XLS"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    // False means there were no lines and so no file to open; a failed write arrives as an
    // exception instead.
    if (SaveTabDelimited(file))
        Shell::openDocument(file);
}
